/*
 * Converts between bytes and padded Base64, three bytes to four characters, through a 24-bit
 * number. Encoding indexes the alphabet and decoding uses its inverse table, built at compile
 * time. Decoding is strict and stops at the first fault.
 */
#include "base64.h"

#include <array>

namespace quarvel::sync {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to -1, '=' included, so padding needs its own handling in
// the decoder.
constexpr std::array<int, 256> make_values() {
  std::array<int, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr auto kValues = make_values();

// Gives the byte as a decimal number, so a stray piece of a UTF-8 character cannot make the
// message invalid UTF-8.
std::string symbol_error(char c, std::size_t offset) {
  return "ungültiges Zeichen " + std::to_string(static_cast<unsigned char>(c)) + " an Stelle " +
         std::to_string(offset);
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero: the single byte 0x4D gives 0x4D0000, the values 19 and 16, and
    // so "TQ==".
    const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::variant<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::string("die Länge ist kein Vielfaches von vier (Füllzeichen fehlen?)");
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    int padding = 0;
    // Only the end of the last group counts as padding. In "AB=C" the '=' is looked up like a
    // symbol and refused at offset 2.
    if (last && text[at + 3] == '=') padding = text[at + 2] == '=' ? 2 : 1;
    std::uint32_t n = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[at + k];
      if (k >= 4 - padding) continue;
      const int v = kValues[static_cast<unsigned char>(c)];
      if (v < 0) {
        if (c == '=') return "Füllzeichen an falscher Stelle " + std::to_string(at + k);
        return symbol_error(c, at + k);
      }
      n |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
    }
    // Without this, several texts would decode to the same bytes: "TR==" gives 0x4D1000 and is
    // refused, while "TQ==" gives 0x4D0000 and passes.
    if ((padding == 2 && (n & 0xFFFF) != 0) || (padding == 1 && (n & 0xFF) != 0)) {
      return "die letzten Bits sind nicht null (Stelle " + std::to_string(at + 3 - padding) + ")";
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace quarvel::sync
