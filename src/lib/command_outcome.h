#pragma once
// The result of one host command as the page sees it: a JSON value (null when the command
// returns nothing) or exactly one German error text.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace quarvel {

struct CommandOutcome {
  bool ok = true;
  nlohmann::json result;  // null for commands that answer nothing
  std::string error;      // German user text, only when !ok

  static CommandOutcome success(nlohmann::json value = nullptr) {
    return CommandOutcome{true, std::move(value), {}};
  }
  static CommandOutcome failure(std::string text) {
    return CommandOutcome{false, nullptr, std::move(text)};
  }
};

}  // namespace quarvel
