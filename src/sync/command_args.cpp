/*
 * Reads typed arguments and remembers the first refusal instead of stopping. A refused read
 * returns an empty text or 0, which a valid argument can give too, so a command must check the
 * refusal after its reads and before it acts.
 */
#include "command_args.h"

#include <cmath>

namespace quarvel::sync {

// Arguments that are no object count as having no keys, so each read is refused.
const nlohmann::json* CommandArgs::find(const char* key) {
  if (!args_.is_object()) return nullptr;
  const auto found = args_.find(key);
  return found == args_.end() ? nullptr : &*found;
}

void CommandArgs::refuse(const char* key) {
  if (!refusal_) {
    refusal_ = std::string("Ungültiges Argument „") + key + "“: fehlt oder hat den falschen Typ.";
  }
}

std::string CommandArgs::text(const char* key) {
  const auto* value = find(key);
  if (!value || !value->is_string()) {
    refuse(key);
    return {};
  }
  return value->get<std::string>();
}

std::uint64_t CommandArgs::unsigned_number(const char* key, std::uint64_t largest) {
  const auto* value = find(key);
  // Tested before the signed case, because is_number_integer is also true for unsigned values.
  if (value && value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number <= largest) return number;
  } else if (value && value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= largest) {
      return static_cast<std::uint64_t>(number);
    }
  } else if (value && value->is_number_float()) {
    // Page numbers may arrive as doubles; whole values in range are what the page meant.
    const double number = value->get<double>();
    // 3.0 passes and 3.5 does not. If `largest` is the 64-bit maximum, its double rounds up to
    // 2^64, so the last test keeps the cast in range.
    if (number >= 0 && std::floor(number) == number && number <= static_cast<double>(largest) &&
        number < 18446744073709551616.0) {
      return static_cast<std::uint64_t>(number);
    }
  }
  refuse(key);
  return 0;
}

}  // namespace quarvel::sync
