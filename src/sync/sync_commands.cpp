/*
 * Turns JSON commands from the page into calls on the sync service and wraps what comes back as a
 * CommandOutcome. Commands with arguments read them all through CommandArgs and check refusal()
 * before acting, so a bad argument starts nothing. Both send commands meet in send_frame, which
 * signs the header and waits for the peer's reply. Events travel the other way: service threads
 * call emit_to_page, which forwards to the sink in a shared slot guarded by a reader-writer lock.
 */
#include "sync_commands.h"

#include <limits>
#include <shared_mutex>
#include <span>
#include <utility>

#include "base64.h"
#include "command_args.h"
#include "device_proof.h"
#include "local_host.h"
#include "sync_client.h"
#include "sync_frame.h"
#include "sync_server.h"
#include "sync_state.h"

namespace quarvel {

namespace {

using namespace quarvel::sync;

struct SinkSlot {
  // Delivery takes it shared, so several threads can emit at once; replacing the sink takes it
  // exclusively.
  std::shared_mutex lock;
  SyncEventSink sink;
};

SinkSlot& sink_slot() {
  static auto* slot = new SinkSlot;  // never destroyed: service threads may emit at exit
  return *slot;
}

// The application handle the server keeps: every event goes to whatever sink is installed now.
void emit_to_page(const std::string& event, const nlohmann::json& payload) {
  auto& slot = sink_slot();
  std::shared_lock guard(slot.lock);
  // The sink runs with the shared lock held, which is what makes a replacement wait for it. A sink
  // must therefore not call set_sync_event_sink itself: the thread would wait for its own lock.
  // Without a sink the event is dropped.
  if (slot.sink) slot.sink(event, payload);
}

// Dereferences the refusal, so call it only after checking that there is one.
CommandOutcome refused(const CommandArgs& args) { return CommandOutcome::failure(*args.refusal()); }

// Goes through the serialised text, so the page gets the same field names and forms that
// write_device_info_json produces.
nlohmann::json device_result(const DeviceInfo& info) {
  return nlohmann::json::parse(write_device_info_json(info));
}

}  // namespace

void set_sync_event_sink(SyncEventSink sink) {
  auto& slot = sink_slot();
  std::unique_lock guard(slot.lock);  // waits for events being delivered
  slot.sink = std::move(sink);
}

CommandOutcome sync_start(const nlohmann::json& json) {
  CommandArgs args(json);
  const auto id = args.text("id");
  const auto name = args.text("name");
  const auto version = args.text("version");
  if (args.refusal()) return refused(args);
  auto started = start_sync(emit_to_page, id, name, version);
  if (auto* failure = std::get_if<Failure>(&started)) return CommandOutcome::failure(failure->text);
  return CommandOutcome::success(device_result(std::get<DeviceInfo>(started)));
}

CommandOutcome sync_stop(const nlohmann::json&) {
  stop_sync();
  return CommandOutcome::success();
}

// Also answers when there is no own device record: the port then keeps its default, as the address
// does when no local one is found.
CommandOutcome sync_local(const nlohmann::json&) {
  LocalInfo info;
  if (const auto ip = local_ipv4()) info.ip = ipv4_text(*ip);
  info.system_name = device_name();
  info.platform = kHostPlatform;
  if (const auto own = own_device_info()) info.port = own->port;
  return CommandOutcome::success(nlohmann::json::parse(local_info_to_json(info)));
}

CommandOutcome sync_discover(const nlohmann::json& json) {
  CommandArgs args(json);
  // Accepts the full unsigned range because discover_devices clamps the value itself: 0 becomes
  // 500 ms and 60000 becomes 10000 ms.
  const auto timeout = args.unsigned_number("timeoutMs", std::numeric_limits<std::uint64_t>::max());
  if (args.refusal()) return refused(args);
  auto list = nlohmann::json::array();
  for (const auto& device : discover_devices(timeout)) list.push_back(device_result(device));
  return CommandOutcome::success(std::move(list));
}

CommandOutcome sync_probe(const nlohmann::json& json) {
  CommandArgs args(json);
  const auto ip = args.text("ip");
  // The limit of 65535 is what keeps the later cast to 16 bits from changing the number.
  const auto port = args.unsigned_number("port", 65535);
  if (args.refusal()) return refused(args);
  auto probed = probe_address(ip, static_cast<std::uint16_t>(port));
  if (auto* failure = std::get_if<Failure>(&probed)) return CommandOutcome::failure(failure->text);
  return CommandOutcome::success(device_result(std::get<DeviceInfo>(probed)));
}

namespace {

// Signs and sends one frame with the payload's bytes, however they reached the host.
CommandOutcome send_frame(const std::string& ip, std::uint64_t port, const std::string& header,
                          std::span<const std::uint8_t> payload) {
  // Every frame leaves signed, so the receiver can tell this installation from one that merely
  // names its device id. A header that is not a JSON object goes out as it came.
  const auto parsed = parse_header_json(as_bytes(header));
  // The signature is made over the parsed header together with the payload, so exactly these
  // payload bytes must follow. Dumping the value again sorts the keys and drops spacing: {"t":
  // "x", "a": 1} leaves with "a" ahead of "t".
  const std::string signed_header =
      parsed && parsed->is_object() ? sign_frame_header(*parsed, payload).dump() : header;
  // Blocks until the reply is in or the send has failed, so the header text and the payload view
  // need to live only until it returns.
  auto sent =
      send_sync_frame(ip, static_cast<std::uint16_t>(port), as_bytes(signed_header), payload);
  if (auto* failure = std::get_if<Failure>(&sent)) return CommandOutcome::failure(failure->text);
  return CommandOutcome::success(std::get<std::string>(sent));
}

}  // namespace

CommandOutcome sync_send(const nlohmann::json& json) {
  CommandArgs args(json);
  const auto ip = args.text("ip");
  const auto port = args.unsigned_number("port", 65535);
  const auto header = args.text("header");
  const auto payload_text = args.text("payload");
  if (args.refusal()) return refused(args);
  auto decoded = base64_decode(payload_text);
  // The decoder returns either the bytes or a text with the reason, which is passed on to the
  // page.
  if (auto* reason = std::get_if<std::string>(&decoded)) {
    return CommandOutcome::failure("Daten ungültig: " + *reason);
  }
  return send_frame(ip, port, header, std::get<std::vector<std::uint8_t>>(decoded));
}

// Sends straight from the caller's buffer without decoding or copying it here, so that buffer must
// stay unchanged until the call returns.
CommandOutcome sync_send_bytes(const nlohmann::json& json, std::string_view payload) {
  CommandArgs args(json);
  const auto ip = args.text("ip");
  const auto port = args.unsigned_number("port", 65535);
  const auto header = args.text("header");
  if (args.refusal()) return refused(args);
  return send_frame(ip, port, header,
                    {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
}

CommandOutcome sync_take(const nlohmann::json& json) {
  CommandArgs args(json);
  const auto id = args.unsigned_number("id", std::numeric_limits<std::uint64_t>::max());
  if (args.refusal()) return refused(args);
  auto taken = take_inbox_message(id);
  if (auto* failure = std::get_if<Failure>(&taken)) return CommandOutcome::failure(failure->text);
  return CommandOutcome::success(std::move(std::get<std::string>(taken)));
}

CommandOutcome sync_take_handing_out(const nlohmann::json& json, const HandOut& hand_out) {
  CommandArgs args(json);
  const auto id = args.unsigned_number("id", std::numeric_limits<std::uint64_t>::max());
  if (args.refusal()) return refused(args);
  // Taking comes first and the message can be taken only once, so from here on these bytes are the
  // copy to deliver.
  auto taken = take_inbox_bytes(id);
  if (auto* failure = std::get_if<Failure>(&taken)) return CommandOutcome::failure(failure->text);
  auto& bytes = std::get<std::vector<std::uint8_t>>(taken);
  // The limit is 1048576 bytes: a payload of 1048575 still travels as 1398100 Base64 characters,
  // while one byte more goes to hand_out.
  if (bytes.size() < kHandOutPayloadBytes) return CommandOutcome::success(base64_encode(bytes));
  // The bytes are moved, so hand_out becomes their owner and only the address it returns goes into
  // the answer.
  return CommandOutcome::success(nlohmann::json{{"url", hand_out(std::move(bytes))}});
}

}  // namespace quarvel
