#pragma once
// Routing of the host's eight commands: the exact, case-sensitive names in their order, the
// argument checks that run before any work, and the hand-over of the work to the task pool.
#include <array>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "command_outcome.h"

namespace quarvel {

// One call of a host command as the shell delivers it.
struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // used when there is no raw body
  std::optional<std::string> body;                 // the raw body's bytes, when the call has one
  std::map<std::string, std::string> headers;      // lower-case names
  // Bytes the page handed over in parts before the call: the body of `save_file`, or the payload
  // of `sync_send` in place of its Base64 argument (which must then be empty).
  std::optional<std::string> handed_over;
  // Where `sync_take` may leave a big payload for the page to read apart from the channel; empty
  // when the caller has no such way, and every payload is then answered as Base64 text.
  HandOut hand_out;
  std::function<void(CommandOutcome)> respond;  // called exactly once, on a pool thread
  // Where the page may write files (the file-access scope); a command that writes refuses every
  // path when it is empty.
  std::function<bool(const std::string& path)> path_permitted;
};

// Runs a job on the pool for blocking work; never on the thread that delivered the call.
using TaskRunner = std::function<void(std::function<void()>)>;

// The commands' work. The defaults are the real commands (or a clear refusal while a command
// is not part of this build); tests put their own in.
struct CommandSet {
  std::function<CommandOutcome(std::string_view body,
                               const std::map<std::string, std::string>& headers,
                               const std::function<bool(const std::string& path)>& permitted)>
      save_file;
  std::function<CommandOutcome(const std::map<std::string, std::string>& headers)>
      save_file_without_body;
  std::function<CommandOutcome(const nlohmann::json&)> sync_take, sync_send, sync_probe,
      sync_discover, sync_local, sync_start, sync_stop;
  // `sync_take` that leaves big payloads with the hand-out and answers where they are.
  std::function<CommandOutcome(const nlohmann::json&, const HandOut&)> sync_take_handing_out;
  // `sync_send` with the payload's bytes apart from the arguments.
  std::function<CommandOutcome(const nlohmann::json&, std::string_view payload)> sync_send_bytes;
};

const CommandSet& hostCommands();

inline constexpr std::array<std::string_view, 8> kHostCommandNames = {
    "save_file",     "sync_take",  "sync_send",  "sync_probe",
    "sync_discover", "sync_local", "sync_start", "sync_stop"};

// True when `call` names one of the eight commands: its task has been started and will answer
// through `call.respond`. False, with `call` untouched, for any other name.
bool handle_invoke(CommandCall& call, const TaskRunner& run,
                   const CommandSet& commands = hostCommands());

// The argument check of one command: an error text when an argument is missing or has the
// wrong type, nothing when the call may run.
std::optional<std::string> checkCommandArguments(std::string_view name, const nlohmann::json& args);

}  // namespace quarvel
