#pragma once
// The read-only table of the page's files compiled into the executable. Keys are the request
// paths ("/index.html", "/assets/…"); data is a brotli stream of the file's bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarvel {

struct EmbeddedFile {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;  // bytes after decompression
};

// Entries sorted by key (byte order), so a lookup is a binary search with exact comparison.
struct EmbeddedTable {
  std::span<const EmbeddedFile> entries;
};

// The page's build output, generated when the program is built.
const EmbeddedTable& embeddedPageFiles();

// The entry whose key equals `key` byte for byte, or nothing. No case folding, no normalisation.
std::optional<EmbeddedFile> lookupEmbeddedFile(const EmbeddedTable& table, std::string_view key);
std::optional<EmbeddedFile> lookupEmbeddedFile(std::string_view key);

// The file's original bytes; nothing when the stream is damaged or has the wrong length.
std::optional<std::string> decompressEmbeddedFile(const EmbeddedFile& file);

}  // namespace quarvel
