#include "sync_server.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base64.h"
#include "device_proof.h"
#include "local_host.h"
#include "socket.h"
#include "sync_frame.h"
#include "sync_state.h"

namespace quarvel::sync {

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectionTimeout = 15s;
constexpr auto kIdleLimit = 600s;
// Read time-out while waiting for the first byte: short, so that the first frame's deadline is
// kept closely; inside a frame the usual time-out applies.
constexpr auto kFirstFrameRead = 500ms;
constexpr auto kResponderTimeout = 5s;
constexpr std::size_t kProbeDatagramSize = 512;
constexpr char kProbe[] = "QUARVEL?";

// Accepted connections, through a second handle each, so that stop can shut them down.
struct LiveConnections {
  struct Entry {
    Ipv4 peer;
    Socket handle;
  };
  std::mutex lock;
  std::map<std::uint64_t, Entry> entries;
  std::uint64_t next_number = 1;

  std::size_t count_connections_from(const Ipv4& peer) const {
    std::size_t count = 0;
    for (const auto& [number, entry] : entries) count += entry.peer == peer ? 1 : 0;
    return count;
  }
};

// Shared by all threads of one running server; the last holder frees it.
struct ServerShared {
  std::atomic<bool> stop{false};
  LiveConnections connections;
  SyncApp app;
};

struct ServiceThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

struct SyncServer {
  ServiceThread accept;
  std::optional<ServiceThread> responder;
  std::shared_ptr<ServerShared> shared;
  std::optional<Socket> listener_handle;
  std::uint16_t udp_port = 0;
  std::uint16_t tcp_port = 0;
};

struct Lifecycle {
  std::mutex lock;
  std::optional<SyncServer> server;
};

Lifecycle& lifecycle() {
  static auto* record = new Lifecycle;
  return *record;
}

std::string local_ip_text() {
  const auto ip = local_ipv4();
  return ip ? ipv4_text(*ip) : std::string();
}

void emit(const SyncApp& app, const nlohmann::json& payload) {
  if (!app) return;
  try {
    app("sync-message", payload);
  } catch (...) {
    // The page may be gone; the sender still gets its answer.
  }
}

// True when a frame begins before `limit` has passed since `start`.
bool wait_for_frame(TcpStream& stream, const std::atomic<bool>& stop, Clock::time_point start,
                    std::chrono::milliseconds limit) {
  while (!stop.load()) {
    auto peeked = stream.peek_byte();
    if (peeked.ok()) return peeked.value();
    const auto kind = peeked.error().kind;
    if (kind != IoErrorKind::timed_out && kind != IoErrorKind::would_block) return false;
    if (Clock::now() - start >= limit) return false;
  }
  return false;
}

void handle_sync_connection(const ServerShared& shared, TcpStream& stream) {
  const auto peer = stream.peer_address();
  const std::string ip = peer ? peer->ip_text() : std::string();
  stream.set_nodelay();
  const FramePace pace{kConnectionTimeout};

  // The program's own clients send their first frame at once. A connection that has not
  // completed one within the frame deadline is closed, so that silent or trickling peers cannot
  // hold the connection slots; a connection in use may then idle between frames.
  const auto opened = Clock::now();
  stream.set_timeouts(kFirstFrameRead, kConnectionTimeout);
  bool first = true;
  while (first ? wait_for_frame(stream, shared.stop, opened, kConnectionTimeout)
               : wait_for_frame(stream, shared.stop, Clock::now(), kIdleLimit)) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened);
    const FramePace frame_pace =
        first ? FramePace{std::max(kConnectionTimeout - waited, 1ms)} : pace;
    if (first) stream.set_timeouts(kConnectionTimeout, kConnectionTimeout);
    first = false;
    auto frame = read_sync_frame(stream, FrameLimit::server, frame_pace);
    if (!frame.ok()) return;
    const auto header = parse_header_json(frame.value().header);
    nlohmann::json header_value = header ? *header : nlohmann::json(nullptr);

    nlohmann::json answer;
    const auto t = header_value.is_object() ? header_value.find("t") : header_value.end();
    if (header_value.is_object() && t != header_value.end() && t->is_string() &&
        t->get_ref<const std::string&>() == "hello") {
      const auto own = own_device_info();
      const auto nonce = header_value.find("nonce");
      const std::string challenge =
          nonce != header_value.end() && nonce->is_string() ? nonce->get<std::string>() : "";
      answer = {{"t", "hello"}, {"info", own ? device_answer(*own, challenge) : nullptr}};
    } else {
      const std::uint64_t id = next_message_id().fetch_add(1);
      const std::uint64_t size = frame.value().payload.size();
      // The page learns which key, if any, the sender proved the frame with.
      const auto key = take_frame_proof(header_value, frame.value().payload);
      if (size > 0) store_inbox_message(id, std::move(frame.value().payload));
      emit(shared.app, {{"header", header_value},
                        {"id", id},
                        {"ip", ip},
                        {"key", key ? nlohmann::json(*key) : nlohmann::json(nullptr)},
                        {"size", size}});
      answer = {{"t", "ok"}};
    }
    const std::string text = answer.dump();
    if (write_sync_frame(stream, as_bytes(text), {}, pace)) return;
  }
}

void connection_thread(std::shared_ptr<ServerShared> shared, TcpStream stream,
                       std::uint64_t number) {
  handle_sync_connection(*shared, stream);
  stream.socket().close();
  std::lock_guard guard(shared->connections.lock);
  shared->connections.entries.erase(number);  // closes the second handle
}

void accept_connections(Socket listener, std::shared_ptr<ServerShared> shared) {
  auto& table = shared->connections;
  for (;;) {
    auto accepted = accept_connection(listener);
    if (shared->stop.load()) break;
    if (!accepted.ok()) {
      std::this_thread::sleep_for(50ms);
      continue;
    }
    auto& connection = accepted.value();
    auto second = connection.stream.socket().duplicate();
    if (!connection.peer || !second || !is_private_ipv4(connection.peer->ip)) continue;

    std::unique_lock guard(table.lock);
    if (shared->stop.load()) break;
    const std::size_t from_peer = table.count_connections_from(connection.peer->ip);
    const std::uint64_t number = table.next_number++;
    if (from_peer >= kMaxConnectionsPerPeer || table.entries.size() >= kMaxConnections) continue;
    table.entries[number] = LiveConnections::Entry{connection.peer->ip, std::move(*second)};
    guard.unlock();
    try {
      std::thread(connection_thread, shared, std::move(connection.stream), number).detach();
    } catch (const std::system_error&) {
      // No thread for it: the connection was moved into the failed call and is closed; forget
      // its entry so it does not count against the limits.
      std::lock_guard again(table.lock);
      table.entries.erase(number);
    }
  }
}

void run_discovery_responder(const Socket& udp, const std::atomic<bool>& stop) {
  std::uint8_t buffer[kProbeDatagramSize];
  while (!stop.load()) {
    auto datagram = receive_datagram(udp, buffer, sizeof buffer, kResponderTimeout);
    if (!datagram.ok()) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (stop.load()) break;
    const auto& from = datagram.value().from;
    if (!from || !is_private_ipv4(from->ip)) continue;
    if (datagram.value().size < 8 || std::memcmp(buffer, kProbe, 8) != 0) continue;
    const auto own = own_device_info();
    if (!own) continue;
    // A probe may carry a challenge after its eight bytes; the answer then proves the device.
    std::string challenge(reinterpret_cast<const char*>(buffer) + 8, datagram.value().size - 8);
    const std::string answer = device_answer(*own, challenge).dump();
    send_datagram(udp, *from, reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
  }
}

// Runs `body` on a new thread that raises its `finished` flag at the end.
template <typename Body>
std::optional<ServiceThread> start_service_thread(Body body) {
  ServiceThread service;
  try {
    service.thread = std::thread([finished = service.finished, body = std::move(body)]() mutable {
      body();
      finished->store(true);
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return service;
}

void wait_for_service_threads(SyncServer& server) {
  const auto give_up = Clock::now() + 3s;
  auto done = [&] {
    return server.accept.finished->load() &&
           (!server.responder || server.responder->finished->load());
  };
  while (!done() && Clock::now() < give_up) std::this_thread::sleep_for(10ms);
  for (ServiceThread* service : {&server.accept, server.responder ? &*server.responder : nullptr}) {
    if (!service || !service->thread.joinable()) continue;
    if (service->finished->load())
      service->thread.join();
    else
      service->thread.detach();
  }
}

DeviceInfo store_own_device(const std::string& id, const std::string& name,
                            const std::string& version, std::uint16_t port) {
  DeviceInfo info{id, name, kHostPlatform, version, local_ip_text(), port, ""};
  auto& own = own_device();
  std::lock_guard guard(own.lock);
  own.info = info;
  return info;
}

}  // namespace

std::variant<DeviceInfo, Failure> start_sync(SyncApp app, const std::string& id,
                                             const std::string& name, const std::string& version) {
  auto& life = lifecycle();
  std::lock_guard guard(life.lock);
  if (life.server) return store_own_device(id, name, version, life.server->tcp_port);

  const SyncPorts ports = sync_ports();
  std::optional<Socket> listener;
  std::uint16_t tcp_port = 0;
  for (unsigned port = ports.first_server; port <= ports.last_server && !listener; ++port) {
    auto bound = bind_tcp_listener(static_cast<std::uint16_t>(port));
    if (bound.ok()) {
      listener = std::move(bound.value());
      tcp_port = static_cast<std::uint16_t>(port);
    }
  }
  const Failure no_port{"Empfang konnte nicht gestartet werden (Port belegt?)"};
  if (!listener) return no_port;

  SyncServer server;
  server.tcp_port = tcp_port;
  server.shared = std::make_shared<ServerShared>();
  server.shared->app = std::move(app);
  server.listener_handle = listener->duplicate();
  auto accept = start_service_thread(
      [listener = std::make_shared<Socket>(std::move(*listener)), shared = server.shared] {
        accept_connections(std::move(*listener), shared);
      });
  if (!accept) return no_port;
  server.accept = std::move(*accept);

  auto udp = bind_udp({0, 0, 0, 0}, ports.discovery);
  if (udp.ok()) {
    server.udp_port = ports.discovery;
    server.responder = start_service_thread(
        [udp = std::make_shared<Socket>(std::move(udp.value())), shared = server.shared] {
          run_discovery_responder(*udp, shared->stop);
        });
  }
  life.server = std::move(server);
  return store_own_device(id, name, version, tcp_port);
}

void stop_sync() {
  {
    auto& life = lifecycle();
    std::lock_guard guard(life.lock);
    if (life.server) {
      SyncServer server = std::move(*life.server);
      life.server.reset();
      auto& shared = *server.shared;
      shared.stop.store(true);
      // Wake the blocking accept: a connection of our own, and the listener shut down for the
      // case that the connection cannot be made.
      connect_tcp(SocketAddress{{127, 0, 0, 1}, server.tcp_port}, 500ms);
      if (server.listener_handle) server.listener_handle->shutdown_both();
      if (server.responder) {
        if (auto waker = bind_udp({127, 0, 0, 1}, 0); waker.ok()) {
          const std::uint8_t x = 'x';
          send_datagram(waker.value(), SocketAddress{{127, 0, 0, 1}, server.udp_port}, &x, 1);
        }
      }
      {
        std::lock_guard table(shared.connections.lock);
        for (auto& [number, entry] : shared.connections.entries) entry.handle.shutdown_both();
        shared.connections.entries.clear();
      }
      wait_for_service_threads(server);
    }
  }
  {
    auto& own = own_device();
    std::lock_guard guard(own.lock);
    own.info.reset();
  }
  sync_inbox().clear();
  {
    auto& cache = connection_cache();
    std::lock_guard guard(cache.lock);
    cache.connections.clear();
  }
}

void store_inbox_message(std::uint64_t id, std::vector<std::uint8_t> payload) {
  sync_inbox().store(id, std::move(payload));
}

std::variant<std::string, Failure> take_inbox_message(std::uint64_t id) {
  auto taken = take_inbox_bytes(id);
  if (auto* failure = std::get_if<Failure>(&taken)) return std::move(*failure);
  return base64_encode(std::get<std::vector<std::uint8_t>>(taken));
}

std::variant<std::vector<std::uint8_t>, Failure> take_inbox_bytes(std::uint64_t id) {
  auto payload = sync_inbox().take(id);
  if (!payload) return Failure{"Daten nicht mehr vorhanden"};
  return std::move(*payload);
}

}  // namespace quarvel::sync
