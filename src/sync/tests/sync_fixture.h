#pragma once
// What the service tests share: an event sink that records events, raw connections to the
// server, and a clean service on free ports of its own before and after every test. Discovery
// is kept on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "socket.h"
#include "sync_commands.h"
#include "sync_frame.h"
#include "sync_ports.h"
#include "sync_server.h"

namespace quarvel::sync::testing {

using namespace std::chrono_literals;

class EventLog {
 public:
  void install() {
    set_sync_event_sink([this](const std::string& event, const nlohmann::json& payload) {
      std::lock_guard guard(lock_);
      events_.push_back({{"event", event}, {"payload", payload}});
      arrived_.notify_all();
    });
  }
  static void uninstall() { set_sync_event_sink(nullptr); }

  // The payload of the next "sync-message", or none within the time-out (the default only ends a
  // hang; a check that nothing arrives passes its own short wait).
  std::optional<nlohmann::json> next(std::chrono::milliseconds timeout = 30s) {
    std::unique_lock guard(lock_);
    if (!arrived_.wait_for(guard, timeout, [this] { return !events_.empty(); })) return {};
    auto event = std::move(events_.front());
    events_.pop_front();
    EXPECT_EQ(event["event"], "sync-message");
    return event["payload"];
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<nlohmann::json> events_;
};

// Seven consecutive ports that are free now: the discovery port (UDP) and six server ports
// (TCP). They start at a random place below the range the system hands out for outgoing
// connections, so that test processes running side by side almost never pick the same ones;
// a pick is checked by binding every port once.
inline SyncPorts free_sync_ports() {
  std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<unsigned> start(20'000, 32'000);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const auto first = static_cast<std::uint16_t>(start(random));
    bool free = bind_udp({0, 0, 0, 0}, first).ok();
    for (std::uint16_t port = first + 1; free && port <= first + 6; ++port) {
      free = bind_tcp_listener(port).ok();
    }
    if (free) {
      return {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 6)};
    }
  }
  ADD_FAILURE() << "no seven free ports in 20000-32006";
  return kFixedSyncPorts;
}

// Moves the service of this process (and of the peer processes it starts) to the ports.
inline void use_sync_ports(const SyncPorts& ports) {
  const std::string text = std::to_string(ports.discovery) + "," +
                           std::to_string(ports.first_server) + "-" +
                           std::to_string(ports.last_server);
  ::setenv("QUARVEL_SYNC_PORTS", text.c_str(), 1);
}

class SyncServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUARVEL_TEST", "1", 1);
    ::setenv("QUARVEL_SYNC_LOCAL_IPV4", "127.0.0.1", 1);
    stop_sync();
    ports = free_sync_ports();
    use_sync_ports(ports);
    events.install();
  }
  void TearDown() override {
    stop_sync();
    EventLog::uninstall();
  }

  DeviceInfo start(const std::string& id = "self", const std::string& name = "Werkbank") {
    auto started = quarvel::sync_start({{"id", id}, {"name", name}, {"version", "0.17.2"}});
    EXPECT_TRUE(started.ok) << started.error;
    return DeviceInfo{started.result.value("id", ""),
                      started.result.value("name", ""),
                      started.result.value("platform", ""),
                      started.result.value("version", ""),
                      started.result.value("ip", ""),
                      static_cast<std::uint16_t>(started.result.value("port", 0)),
                      started.result.value("key", "")};
  }

  EventLog events;
  SyncPorts ports{};
};

// The waits below only end a hang: on a busy machine a sound server may take seconds to answer.
inline TcpStream raw_connect(std::uint16_t port, Ipv4 source = {127, 0, 0, 1}) {
  auto connected = connect_tcp(SocketAddress{{127, 0, 0, 1}, port}, 20s, source);
  EXPECT_TRUE(connected.ok()) << (connected.ok() ? "" : connected.error().text);
  if (!connected.ok()) return TcpStream();
  connected.value().set_timeouts(20s, 20s);
  connected.value().set_nodelay();
  return std::move(connected.value());
}

inline std::string raw_exchange(TcpStream& stream, const std::string& header,
                                const std::vector<std::uint8_t>& payload = {}) {
  if (auto error = write_sync_frame(stream, as_bytes(header), payload, FramePace{20s})) {
    return "write failed: " + error->text;
  }
  auto reply = read_sync_frame(stream, FrameLimit::client, FramePace{20s});
  if (!reply.ok()) return "read failed: " + reply.error().text;
  return std::string(reply.value().header.begin(), reply.value().header.end());
}

// True when the server closed the connection without a word (end or reset within the wait).
inline bool closed_without_reply(TcpStream& stream, std::chrono::milliseconds wait = 20s) {
  stream.set_timeouts(wait, wait);
  std::uint8_t byte = 0;
  auto got = stream.read_some(&byte, 1, kNoDeadline);
  if (got.ok()) return got.value() == 0;
  return got.error().kind != IoErrorKind::timed_out;
}

// A hello exchanged on a new connection from `source` once the server has a free slot for it
// again: a slot is given back by the server's connection thread some time after the close.
inline std::string exchange_once_admitted(std::uint16_t port, Ipv4 source,
                                          std::chrono::milliseconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto stream = raw_connect(port, source);
    const std::string reply = raw_exchange(stream, R"({"t":"hello"})");
    if (reply.rfind("write failed", 0) != 0 && reply.rfind("read failed", 0) != 0) return reply;
    if (std::chrono::steady_clock::now() > until) return reply;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace quarvel::sync::testing
