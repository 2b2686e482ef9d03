#pragma once
// A UTF-8 oracle for tests, built from the definition instead of from byte ranges: the valid
// sequences are exactly the encodings of the scalar values (U+0000 to U+10FFFF without the
// surrogates), and a lossy reading replaces each maximal prefix of a valid sequence that does not
// complete (or a single byte that starts none) by one U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quarvel::testing {

class Utf8Oracle {
 public:
  Utf8Oracle() {
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
      if (code >= 0xD800 && code <= 0xDFFF) continue;
      const std::string bytes = encode(code);
      whole_.insert(key(bytes));
      for (std::size_t n = 1; n < bytes.size(); ++n) started_.insert(key(bytes.substr(0, n)));
    }
  }

  bool valid(std::string_view text) const {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = whole_at(text, i);
      if (n == 0) return false;
      i += n;
    }
    return true;
  }

  std::string lossy(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      if (const std::size_t n = whole_at(text, i)) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
      std::size_t started = 0;
      for (std::size_t n = 1; n <= 3 && i + n <= text.size(); ++n) {
        if (started_.count(key(text.substr(i, n)))) started = n;
      }
      out += "\xEF\xBF\xBD";
      i += started == 0 ? 1 : started;
    }
    return out;
  }

 private:
  static std::string encode(char32_t code) {
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  }

  // Up to four bytes and their count in one number.
  static std::uint64_t key(std::string_view bytes) {
    std::uint64_t k = 0;
    for (const char c : bytes) k = (k << 8) | static_cast<unsigned char>(c);
    return k | (static_cast<std::uint64_t>(bytes.size()) << 40);
  }

  // The length of the valid sequence starting at i, or 0; no valid sequence is a prefix of another.
  std::size_t whole_at(std::string_view text, std::size_t i) const {
    for (std::size_t n = 1; n <= 4 && i + n <= text.size(); ++n) {
      if (whole_.count(key(text.substr(i, n)))) return n;
    }
    return 0;
  }

  std::unordered_set<std::uint64_t> whole_;
  std::unordered_set<std::uint64_t> started_;
};

// Every sequence of one to four bytes drawn from the bytes where UTF-8's rules change: ASCII,
// the continuation range and its edges, the leads that are never used (C0, C1, F5 to FF), and the
// leads whose second byte is narrowed (E0, ED, F0, F4).
inline std::vector<std::string> utf8_boundary_sequences() {
  static constexpr unsigned char kBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                             0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                             0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
  std::vector<std::string> out{""};
  std::size_t from = 0;
  for (int length = 1; length <= 4; ++length) {
    const std::size_t to = out.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const unsigned char b : kBytes) out.push_back(out[i] + static_cast<char>(b));
    }
    from = to;
  }
  out.erase(out.begin());
  return out;
}

}  // namespace quarvel::testing
