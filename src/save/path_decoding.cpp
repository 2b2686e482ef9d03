/*
 * Turns a percent-encoded header value into a path in steps: escapes become raw bytes, then the
 * whole result is searched for NUL and checked as UTF-8. The checks wait until the end because one
 * character may be spread over several escapes. No state is kept between calls; is_header_text has
 * to run on the raw text beforehand, as percent_decode_path lets unescaped control characters
 * other than NUL through.
 */
#include "path_decoding.h"

namespace quarvel {
namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF yields 0x2F, a second spelling of "/", and fails
    // as it is below 0x80.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

bool is_header_text(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != 9 && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::optional<std::string> percent_decode_path(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Since i is below the size, the subtraction cannot wrap. A trailing "%4" leaves 2 bytes and
    // is refused before text[i + 2] is read.
    if (text.size() - i < 3) return std::nullopt;
    const int high = hex_value(static_cast<unsigned char>(text[i + 1]));
    const int low = hex_value(static_cast<unsigned char>(text[i + 2]));
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  if (!is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace quarvel
