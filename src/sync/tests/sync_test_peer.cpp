// A second device for tests: runs the sync service in its own process and is driven line by line
// over standard input. Answers and events go to standard output, one line each:
//   start <id> <name>  -> "started <DeviceInfo JSON>" or "error <text>"
//   take <id>          -> "taken <Base64>" or "error <text>"
//   stop               -> "stopped"
//   quiet              -> "quiet"; events are no longer printed
//   exit               -> leaves at once through exit(), with the service still running
// Every received message prints "event <SyncMessageEvent JSON>".
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "sync_commands.h"

namespace {

std::mutex output_lock;
std::atomic<bool> quiet{false};

void print(const std::string& line) {
  std::lock_guard guard(output_lock);
  std::cout << line << std::endl;
}

void answer(const quarvel::CommandOutcome& outcome, const std::string& tag) {
  if (!outcome.ok) return print("error " + outcome.error);
  print(tag + " " +
        (outcome.result.is_string() ? outcome.result.get<std::string>() : outcome.result.dump()));
}

}  // namespace

int main() {
  quarvel::set_sync_event_sink([](const std::string& event, const nlohmann::json& payload) {
    if (event == "sync-message" && !quiet) print("event " + payload.dump());
  });
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "start") {
      std::string id, name;
      words >> id;
      std::getline(words >> std::ws, name);
      answer(quarvel::sync_start({{"id", id}, {"name", name}, {"version", "0.17.2"}}), "started");
    } else if (command == "take") {
      std::uint64_t id = 0;
      words >> id;
      answer(quarvel::sync_take({{"id", id}}), "taken");
    } else if (command == "stop") {
      quarvel::sync_stop({});
      print("stopped");
    } else if (command == "quiet") {
      quiet = true;
      print("quiet");
    } else if (command == "exit") {
      std::exit(0);
    }
  }
  return 0;
}
