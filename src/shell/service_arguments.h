#pragma once
// Members of a platform-service call's arguments as the page sends them. A member that is
// absent or null takes its default; one of any other type is refused with InvalidArgument, which
// the bridge answers as a German error instead of letting a JSON type error end the host.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel {

struct InvalidArgument : std::runtime_error {
  explicit InvalidArgument(std::string key)
      : std::runtime_error("Ungültiges Argument \u201E" + key + "\u201C"), key(std::move(key)) {}
  std::string key;
};

bool optionalFlag(const nlohmann::json& args, std::string_view key, bool fallback);
std::string optionalText(const nlohmann::json& args, std::string_view key,
                         std::string fallback = {});
// Whole numbers within [low, high].
long long optionalInteger(const nlohmann::json& args, std::string_view key, long long fallback,
                          long long low, long long high);

// The answer to a call whose argument `key` had the wrong type.
std::string invalidArgumentText(const std::string& key, std::string_view service,
                                std::string_view operation);

}  // namespace quarvel
