#pragma once
// The seven host commands through which the page drives the sync service, and the event sink
// through which the service reports received messages ("sync-message"). Each command reads its
// arguments from the invocation's JSON object and blocks; the dispatcher runs it on a pool thread.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "command_outcome.h"

namespace quarvel {

// {id, name, version} -> the own DeviceInfo.
CommandOutcome sync_start(const nlohmann::json& args);
// {} -> null; never fails.
CommandOutcome sync_stop(const nlohmann::json& args);
// {} -> LocalInfo {ip, systemName, platform, port}.
CommandOutcome sync_local(const nlohmann::json& args);
// {timeoutMs} -> array of DeviceInfo sorted by name; never fails.
CommandOutcome sync_discover(const nlohmann::json& args);
// {ip, port} -> the peer's DeviceInfo.
CommandOutcome sync_probe(const nlohmann::json& args);
// {ip, port, header, payload (Base64)} -> the reply header as text.
CommandOutcome sync_send(const nlohmann::json& args);
// The same with the payload's bytes handed over apart from the arguments ({ip, port, header}).
CommandOutcome sync_send_bytes(const nlohmann::json& args, std::string_view payload);
// {id} -> the parked payload as Base64 text, once.
CommandOutcome sync_take(const nlohmann::json& args);

// Payloads from this size on are handed out apart from the channel by `sync_take_handing_out`.
inline constexpr std::size_t kHandOutPayloadBytes = std::size_t{1} << 20;
// The same, except that a payload of `kHandOutPayloadBytes` or more goes to `hand_out` and the
// answer is {url} of where the page reads it; smaller ones stay Base64 text.
CommandOutcome sync_take_handing_out(const nlohmann::json& args, const HandOut& hand_out);

using SyncEventSink = std::function<void(const std::string& event, const nlohmann::json& payload)>;

// Installs the function that carries events to the page. It is called on the service's own
// threads. Once this returns (also with an empty function) the previous sink is never called
// again, so the shell can detach its bridge safely before it is destroyed.
void set_sync_event_sink(SyncEventSink sink);

}  // namespace quarvel
