#pragma once
// Reading the arguments of a host command from its JSON object. A missing argument or one of the
// wrong type is refused with a German text naming it, and the command does not run.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quarvel::sync {

class CommandArgs {
 public:
  explicit CommandArgs(const nlohmann::json& args) : args_(args) {}

  std::string text(const char* key);
  std::uint64_t unsigned_number(const char* key, std::uint64_t largest);

  // The first refusal, if any argument was refused.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  const nlohmann::json* find(const char* key);
  void refuse(const char* key);

  const nlohmann::json& args_;
  std::optional<std::string> refusal_;
};

}  // namespace quarvel::sync
