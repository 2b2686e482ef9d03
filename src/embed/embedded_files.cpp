/*
 * Finds entries by binary search in a table sorted by key and unpacks their brotli data. The
 * table's order must match string_view's comparison.
 */
#include "embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace quarvel {

std::optional<EmbeddedFile> lookupEmbeddedFile(const EmbeddedTable& table, std::string_view key) {
  const auto entries = table.entries;
  const auto it = std::lower_bound(
      entries.begin(), entries.end(), key,
      [](const EmbeddedFile& entry, std::string_view wanted) { return entry.key < wanted; });
  // lower_bound stops at the first key not below the wanted one, which may be a different key.
  if (it == entries.end() || it->key != key) return std::nullopt;
  return *it;
}

std::optional<std::string> decompressEmbeddedFile(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t decoded = out.size();
  const auto result =
      BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) return std::nullopt;
  return out;
}

}  // namespace quarvel
