// Load on the sync server: raw-socket senders spread over 127.0.0.1-127.0.0.4 (8 connections per
// address, the server's per-address limit) send 1 MB "transfer" frames for a bounded time while
// taker threads take every payload as its event arrives, the way the page does. At most 24
// frames are on their way at once (the inbox's size). The same senders first run against a bare
// frame echo without inbox, events or Base64, as the baseline.
//
//   sync_load_bench [seconds per phase (10)] [frame cap per phase (100000)]
//
// Loopback only. Prints frames per second, the ratio to the baseline, peak memory, and whether
// every payload was taken once and intact.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base64.h"
#include "socket.h"
#include "sync_commands.h"
#include "sync_frame.h"

using namespace quarvel::sync;
using namespace std::chrono_literals;

namespace {

constexpr int kAddresses = 4;
constexpr int kPerAddress = 8;
constexpr std::size_t kPayloadSize = 1'000'000;
constexpr int kTakers = 8;
// Frames sent but not yet taken, over all senders: the inbox holds 24, so a bounded window means
// that a payload lost or evicted is a fault of the service, not of the load.
constexpr std::ptrdiff_t kWindow = 24;

std::vector<std::uint8_t> payload_for(std::uint64_t sender, std::uint64_t seq) {
  std::vector<std::uint8_t> bytes(kPayloadSize);
  std::uint64_t state = (sender << 32) ^ seq ^ 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (std::size_t k = 0; k < 8 && i + k < bytes.size(); ++k) bytes[i + k] = state >> (8 * k);
  }
  return bytes;
}

std::uint64_t peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct SendTotals {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> failures{0};
};

// Runs all senders against port until the time or the frame cap is used up.
// `window` is acquired before each frame and released by whoever finishes with it.
void run_senders(std::uint16_t port, std::chrono::seconds duration, std::uint64_t cap,
                 SendTotals& totals, std::counting_semaphore<kWindow>& window,
                 bool release_on_reply) {
  const auto until = Clock::now() + duration;
  std::atomic<std::uint64_t> started{0};
  std::vector<std::thread> senders;
  for (int a = 0; a < kAddresses; ++a) {
    for (int c = 0; c < kPerAddress; ++c) {
      const std::uint64_t sender = a * kPerAddress + c;
      senders.emplace_back([&, a, sender] {
        auto connected = connect_tcp(SocketAddress{{127, 0, 0, 1}, port}, 2s,
                                     Ipv4{127, 0, 0, static_cast<std::uint8_t>(a + 1)});
        if (!connected.ok()) {
          ++totals.failures;
          return;
        }
        auto& stream = connected.value();
        stream.set_nodelay();
        stream.set_timeouts(30s, 30s);
        for (std::uint64_t seq = 0; Clock::now() < until && started++ < cap; ++seq) {
          if (!window.try_acquire_until(until)) return;
          const auto payload = payload_for(sender, seq);
          const std::string header = R"({"name":"bench","sender":)" + std::to_string(sender) +
                                     R"(,"seq":)" + std::to_string(seq) + R"(,"t":"transfer"})";
          if (write_sync_frame(stream, as_bytes(header), payload, FramePace{30s}) ||
              !read_sync_frame(stream, FrameLimit::client, FramePace{30s}).ok()) {
            ++totals.failures;
            return;
          }
          ++totals.frames;
          if (release_on_reply) window.release();
        }
      });
    }
  }
  for (auto& s : senders) s.join();
}

// The baseline: frames read and answered, nothing kept.
class BareEcho {
 public:
  BareEcho() {
    listener_ = std::move(bind_tcp_listener(0).value());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    accept_ = std::thread([this] {
      for (;;) {
        auto accepted = accept_connection(listener_);
        if (stop_) return;
        if (!accepted.ok()) continue;
        std::thread([stream = std::move(accepted.value().stream)]() mutable {
          stream.set_nodelay();
          const std::string ok = R"({"t":"ok"})";
          while (read_sync_frame(stream, FrameLimit::server, FramePace{15s}).ok()) {
            if (write_sync_frame(stream, as_bytes(ok), {}, FramePace{15s})) return;
          }
        }).detach();
      }
    });
  }
  ~BareEcho() {
    stop_ = true;
    listener_.shutdown_both();
    accept_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  Socket listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_;
};

struct TakeTotals {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<nlohmann::json> events;
  bool closing = false;
  std::uint64_t events_seen = 0;
  std::uint64_t taken = 0;
  std::uint64_t missing = 0;  // evicted before it could be taken
  std::uint64_t corrupt = 0;
  std::uint64_t duplicates = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
};

void taker(TakeTotals& totals, std::counting_semaphore<kWindow>& window) {
  for (;;) {
    nlohmann::json event;
    {
      std::unique_lock guard(totals.lock);
      totals.arrived.wait(guard, [&] { return totals.closing || !totals.events.empty(); });
      if (totals.events.empty()) return;
      event = std::move(totals.events.front());
      totals.events.pop_front();
    }
    const auto outcome = quarvel::sync_take({{"id", event["id"]}});
    bool intact = false;
    std::pair<std::uint64_t, std::uint64_t> key{event["header"]["sender"], event["header"]["seq"]};
    if (outcome.ok) {
      const auto decoded = base64_decode(outcome.result.get<std::string>());
      const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&decoded);
      intact = bytes && *bytes == payload_for(key.first, key.second);
    }
    window.release();
    std::lock_guard guard(totals.lock);
    if (!outcome.ok) {
      ++totals.missing;
    } else if (!intact) {
      ++totals.corrupt;
    } else if (!totals.seen.insert(key).second) {
      ++totals.duplicates;
    } else {
      ++totals.taken;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto seconds = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
  const std::uint64_t cap = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100'000;
  ::setenv("QUARVEL_TEST", "1", 1);
  ::setenv("QUARVEL_SYNC_LOCAL_IPV4", "127.0.0.1", 1);
  // Shares the fixed ports with the service tests of every build tree: take turns.
  const int lock = ::open("/tmp/quarvel-sync-test-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock >= 0) ::flock(lock, LOCK_EX);

  double baseline_fps = 0;
  std::uint64_t baseline_rss = 0;
  {
    BareEcho echo;
    SendTotals totals;
    reset_peak_rss();
    const auto start = Clock::now();
    std::counting_semaphore<kWindow> window(kWindow);
    run_senders(echo.port(), seconds, cap, totals, window, true);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    baseline_fps = totals.frames / took;
    baseline_rss = peak_rss_kib();
    std::printf(
        "baseline (bare echo): %llu frames in %.2f s = %.1f frames/s, %.1f MB/s, "
        "peak RSS %.1f MiB, send failures %llu\n",
        static_cast<unsigned long long>(totals.frames.load()), took, baseline_fps,
        baseline_fps * kPayloadSize / 1e6, baseline_rss / 1024.0,
        static_cast<unsigned long long>(totals.failures.load()));
  }

  TakeTotals takes;
  quarvel::set_sync_event_sink([&](const std::string& event, const nlohmann::json& payload) {
    if (event != "sync-message") return;
    std::lock_guard guard(takes.lock);
    ++takes.events_seen;
    takes.events.push_back(payload);
    takes.arrived.notify_one();
  });
  const auto started = quarvel::sync_start({{"id", "bench"}, {"name", "Last"}, {"version", "0"}});
  if (!started.ok) {
    std::printf("sync_start failed: %s\n", started.error.c_str());
    return 1;
  }
  std::counting_semaphore<kWindow> window(kWindow);
  std::vector<std::thread> takers;
  for (int i = 0; i < kTakers; ++i) takers.emplace_back(taker, std::ref(takes), std::ref(window));
  SendTotals totals;
  reset_peak_rss();
  const auto start = Clock::now();
  run_senders(started.result["port"].get<std::uint16_t>(), seconds, cap, totals, window, false);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  {
    std::lock_guard guard(takes.lock);
    takes.closing = true;
    takes.arrived.notify_all();
  }
  for (auto& t : takers) t.join();
  const auto sync_rss = peak_rss_kib();
  quarvel::sync_stop({});
  quarvel::set_sync_event_sink(nullptr);

  const double fps = totals.frames / took;
  std::printf(
      "sync service:         %llu frames in %.2f s = %.1f frames/s, %.1f MB/s, "
      "peak RSS %.1f MiB, send failures %llu\n",
      static_cast<unsigned long long>(totals.frames.load()), took, fps, fps * kPayloadSize / 1e6,
      sync_rss / 1024.0, static_cast<unsigned long long>(totals.failures.load()));
  std::printf("ratio to baseline:    %.3f (frames/s), %.2f (peak RSS)\n", fps / baseline_fps,
              static_cast<double>(sync_rss) / static_cast<double>(baseline_rss));
  std::printf(
      "events %llu, taken once and intact %llu, gone before taken %llu, corrupt %llu, "
      "taken twice %llu\n",
      static_cast<unsigned long long>(takes.events_seen),
      static_cast<unsigned long long>(takes.taken), static_cast<unsigned long long>(takes.missing),
      static_cast<unsigned long long>(takes.corrupt),
      static_cast<unsigned long long>(takes.duplicates));
  const bool all_taken = takes.taken == totals.frames && takes.events_seen == totals.frames &&
                         takes.missing == 0 && takes.corrupt == 0 && takes.duplicates == 0;
  std::printf("%s\n", all_taken ? "every payload was taken once and intact"
                                : "NOT every payload was taken once and intact");
  return all_taken ? 0 : 1;
}
