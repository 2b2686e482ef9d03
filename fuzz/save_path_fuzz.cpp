// The `path` header of a save request: which bytes pass, how its escapes decode, and whether the
// result counts as absolute. A decoded path must never hold a NUL byte or invalid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "path_decoding.h"

namespace {

bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quarvel::is_header_text(text);
  const auto decoded = quarvel::percent_decode_path(text);
  if (decoded) {
    if (decoded->find('\0') != std::string::npos) std::abort();
    if (!validUtf8(*decoded)) std::abort();
    (void)quarvel::is_absolute_path(*decoded);
  }
  return 0;
}
