/*
 * Reads typed optional members from a service call's JSON arguments. Each reader looks its key up
 * through one helper, returns the fallback when that yields nullptr, and throws InvalidArgument
 * carrying the key when the value does not fit. invalidArgumentText turns such a key into the
 * German answer that names service and operation.
 */
#include "service_arguments.h"

#include <cmath>

namespace quarvel {

using nlohmann::json;

namespace {

// The member, or nullptr when it is absent or null.
const json* member(const json& args, std::string_view key) {
  // Arguments that are no object, such as an array, count as having no members, so the defaults
  // apply.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

bool optionalFlag(const json& args, std::string_view key, bool fallback) {
  const json* value = member(args, key);
  if (!value) return fallback;
  if (!value->is_boolean()) throw InvalidArgument(std::string(key));
  return value->get<bool>();
}

std::string optionalText(const json& args, std::string_view key, std::string fallback) {
  const json* value = member(args, key);
  if (!value) return fallback;
  if (!value->is_string()) throw InvalidArgument(std::string(key));
  return value->get<std::string>();
}

long long optionalInteger(const json& args, std::string_view key, long long fallback, long long low,
                          long long high) {
  const json* value = member(args, key);
  if (!value) return fallback;
  if (!value->is_number()) throw InvalidArgument(std::string(key));
  const double number = value->get<double>();
  // With low 0 and high 10, 2.0 passes as 2, while 2.5 and 11 are refused.
  if (!std::isfinite(number) || number != std::floor(number) || number < static_cast<double>(low) ||
      number > static_cast<double>(high))
    throw InvalidArgument(std::string(key));
  return static_cast<long long>(number);
}

std::string invalidArgumentText(const std::string& key, std::string_view service,
                                std::string_view operation) {
  return "Ungültiges Argument \u201E" + key + "\u201C für " + std::string(service) + "." +
         std::string(operation);
}

}  // namespace quarvel
