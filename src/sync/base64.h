#pragma once
// Base64 with the standard alphabet and padding, as payloads cross between host and page.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarvel::sync {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes, or a German description of the first fault. The length must be a multiple of four,
// padding is required and the bits left over by the last character must be zero.
std::variant<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace quarvel::sync
