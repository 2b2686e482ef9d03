#include "sync_commands.h"

#include <mutex>
#include <utility>

namespace quarvel {

namespace {
const char* const kNotReady = "Sync ist noch nicht verfügbar.";
std::mutex sink_lock;
SyncEventSink current_sink;
}  // namespace

CommandOutcome sync_start(const nlohmann::json&) { return CommandOutcome::failure(kNotReady); }
CommandOutcome sync_stop(const nlohmann::json&) { return CommandOutcome::success(); }
CommandOutcome sync_local(const nlohmann::json&) { return CommandOutcome::failure(kNotReady); }
CommandOutcome sync_discover(const nlohmann::json&) {
  return CommandOutcome::success(nlohmann::json::array());
}
CommandOutcome sync_probe(const nlohmann::json&) { return CommandOutcome::failure(kNotReady); }
CommandOutcome sync_send(const nlohmann::json&) { return CommandOutcome::failure(kNotReady); }
CommandOutcome sync_take(const nlohmann::json&) {
  return CommandOutcome::failure("Daten nicht mehr vorhanden");
}

void set_sync_event_sink(SyncEventSink sink) {
  std::lock_guard guard(sink_lock);
  current_sink = std::move(sink);
}

}  // namespace quarvel
