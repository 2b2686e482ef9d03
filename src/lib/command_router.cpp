#include "command_router.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#ifdef QUARVEL_HAVE_SAVE
#include "save_file.h"
#endif
#ifdef QUARVEL_HAVE_SYNC
#include "sync_commands.h"
#endif

namespace quarvel {

namespace {

using nlohmann::json;

enum class Kind { Text, U16, U64 };

struct Argument {
  const char* key;
  Kind kind;
};

// Non-negative whole numbers, whether the JSON reader typed them signed or unsigned.
bool isUnsignedInteger(const json& value) {
  // The unsigned test comes first so that numbers above the signed 64-bit range are accepted
  // without being read as signed. A float such as 3.0 is refused even though its value is whole.
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

bool hasKind(const json& value, Kind kind) {
  switch (kind) {
    case Kind::Text:
      return value.is_string();
    case Kind::U16:
      // The type is tested before the value is read, as reading a number out of a string would
      // throw. 65535 passes, 65536 does not.
      return isUnsignedInteger(value) &&
             value.get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max();
    case Kind::U64:
      return isUnsignedInteger(value);
  }
  return false;
}

// The order of the entries decides which fault is reported first: `sync_send` with neither ip nor
// port names ip. Commands without an entry get an empty list, and keys not listed here are
// ignored.
std::vector<Argument> argumentsOf(std::string_view name) {
  if (name == "sync_take") return {{"id", Kind::U64}};
  if (name == "sync_send")
    return {
        {"ip", Kind::Text}, {"port", Kind::U16}, {"header", Kind::Text}, {"payload", Kind::Text}};
  if (name == "sync_probe") return {{"ip", Kind::Text}, {"port", Kind::U16}};
  if (name == "sync_discover") return {{"timeoutMs", Kind::U64}};
  if (name == "sync_start")
    return {{"id", Kind::Text}, {"name", Kind::Text}, {"version", Kind::Text}};
  return {};
}

// With both build switches set nothing calls this, hence the attribute against an unused-function
// warning.
[[maybe_unused]] CommandOutcome notInThisBuild(std::string_view what) {
  return CommandOutcome::failure(std::string(what) + " ist in diesem Build noch nicht verfügbar.");
}

// Both sides of each switch must fill the same members: `runCommand` calls them without asking,
// and an empty std::function throws when called.
CommandSet buildHostCommands() {
  CommandSet set;
#ifdef QUARVEL_HAVE_SAVE
  set.save_file = [](std::string_view body, const std::map<std::string, std::string>& headers,
                     const PathPermission& permitted) {
    return save_file(body, headers, permitted);
  };
  set.save_file_without_body = [](const std::map<std::string, std::string>& headers) {
    return save_file_without_body(headers);
  };
#else
  set.save_file = [](std::string_view, const std::map<std::string, std::string>&,
                     const std::function<bool(const std::string&)>&) {
    return notInThisBuild("Das Speichern");
  };
  set.save_file_without_body = [](const std::map<std::string, std::string>&) {
    return CommandOutcome::failure("Ungültige Daten");
  };
#endif
#ifdef QUARVEL_HAVE_SYNC
  set.sync_take = [](const json& a) { return sync_take(a); };
  set.sync_take_handing_out = [](const json& a, const HandOut& hand_out) {
    return sync_take_handing_out(a, hand_out);
  };
  set.sync_send = [](const json& a) { return sync_send(a); };
  set.sync_send_bytes = [](const json& a, std::string_view payload) {
    return sync_send_bytes(a, payload);
  };
  set.sync_probe = [](const json& a) { return sync_probe(a); };
  set.sync_discover = [](const json& a) { return sync_discover(a); };
  set.sync_local = [](const json& a) { return sync_local(a); };
  set.sync_start = [](const json& a) { return sync_start(a); };
  set.sync_stop = [](const json& a) { return sync_stop(a); };
#else
  const auto off = [](const json&) { return notInThisBuild("Der Geräteabgleich"); };
  set.sync_take = set.sync_send = set.sync_probe = set.sync_discover = set.sync_local =
      set.sync_start = set.sync_stop = off;
  set.sync_send_bytes = [](const json&, std::string_view) {
    return notInThisBuild("Der Geräteabgleich");
  };
  set.sync_take_handing_out = [](const json&, const HandOut&) {
    return notInThisBuild("Der Geräteabgleich");
  };
#endif
  return set;
}

// The work of one routed call, with its argument check first.
CommandOutcome runCommand(const CommandCall& call, const CommandSet& commands) {
  const std::string& name = call.name;
  if (call.handed_over) {
    // Bytes may come either in the call's body or handed over before it; with both, it would be
    // unclear which ones count.
    if (call.body) return CommandOutcome::failure("Ungültige Daten");
    if (name == "save_file")
      return commands.save_file(*call.handed_over, call.headers, call.path_permitted);
    if (name != "sync_send") return CommandOutcome::failure("Ungültige Daten");
    // Must run before the payload is read below: `at` throws on a missing key and `get` on a value
    // that is not a string.
    if (auto refusal = checkCommandArguments(name, call.args))
      return CommandOutcome::failure(*refusal);
    // One payload only: the handed-over bytes stand in for an empty Base64 argument.
    if (!call.args.at("payload").get<std::string>().empty())
      return CommandOutcome::failure("Ungültige Daten");
    return commands.sync_send_bytes(call.args, *call.handed_over);
  }
  if (name == "save_file") {
    if (!call.body) return commands.save_file_without_body(call.headers);
    return commands.save_file(*call.body, call.headers, call.path_permitted);
  }
  if (call.body) return CommandOutcome::failure("Ungültige Daten");
  if (auto refusal = checkCommandArguments(name, call.args))
    return CommandOutcome::failure(*refusal);
  if (name == "sync_take")
    return call.hand_out ? commands.sync_take_handing_out(call.args, call.hand_out)
                         : commands.sync_take(call.args);
  if (name == "sync_send") return commands.sync_send(call.args);
  if (name == "sync_probe") return commands.sync_probe(call.args);
  if (name == "sync_discover") return commands.sync_discover(call.args);
  if (name == "sync_local") return commands.sync_local(call.args);
  if (name == "sync_start") return commands.sync_start(call.args);
  // Reached by elimination, relying on the name check in `handle_invoke`. A new name in the list
  // without its own branch above would end up stopping the sync.
  return commands.sync_stop(call.args);
}

}  // namespace

const CommandSet& hostCommands() {
  // Built on the first call, once even when threads race for it, and kept until the program ends,
  // so jobs may hold a reference to it.
  static const CommandSet set = buildHostCommands();
  return set;
}

std::optional<std::string> checkCommandArguments(std::string_view name, const json& args) {
  const std::string command(name);
  if (!args.is_object()) return "Ungültige Argumente für " + command;
  for (const auto& argument : argumentsOf(name)) {
    const auto it = args.find(argument.key);
    // An explicit null counts as missing, not as a wrong type: for `sync_probe`, a null port is
    // reported as missing and a port of 70000 as invalid.
    if (it == args.end() || it->is_null())
      return "Fehlendes Argument \u201E" + std::string(argument.key) + "\u201C für " + command;
    if (!hasKind(*it, argument.kind))
      return "Ungültiges Argument \u201E" + std::string(argument.key) + "\u201C für " + command;
  }
  return std::nullopt;
}

bool handle_invoke(CommandCall& call, const TaskRunner& run, const CommandSet& commands) {
  if (std::find(kHostCommandNames.begin(), kHostCommandNames.end(), call.name) ==
      kHostCommandNames.end())
    return false;
  // The call is moved only after its name is accepted, which leaves it whole for the caller on
  // false. The command set is captured by reference and must outlive the job.
  run([call = std::move(call), &commands]() {
    CommandOutcome outcome;
    try {
      outcome = runCommand(call, commands);
    } catch (const std::exception& error) {
      outcome = CommandOutcome::failure(std::string("Der Befehl ist abgebrochen: ") + error.what());
    } catch (...) {
      outcome = CommandOutcome::failure("Der Befehl ist abgebrochen.");
    }
    // Stands outside the try block, so an exception thrown while answering cannot lead to a second
    // answer.
    call.respond(std::move(outcome));
  });
  return true;
}

}  // namespace quarvel
