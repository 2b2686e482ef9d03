#pragma once
// The result of one host command as the page sees it: a JSON value (null when the command
// returns nothing) or exactly one German error text.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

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

// Keeps bytes for the page to read once outside the channel and answers the URL it reads them
// from. Big payloads go this way: as a JSON string through the channel the page would parse
// megabytes of text in one task.
using HandOut = std::function<std::string(std::vector<std::uint8_t> bytes)>;

}  // namespace quarvel
