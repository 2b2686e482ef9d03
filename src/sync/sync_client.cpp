/*
 * Sends framed messages to peers and finds peers on the local network. Sends go through a
 * connection cache shared by all callers, whose lock is held for a whole exchange, so they run one
 * after another. A probe instead opens its own connection, sends a hello with a random nonce and
 * turns the reply into a DeviceInfo. Discovery runs a TCP probe of the /24 neighbours beside
 * repeated UDP broadcasts; both write into one locked map keyed by device id, which is read once
 * the scan thread has been joined.
 */
#include "sync_client.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "device_proof.h"
#include "local_host.h"
#include "sync_frame.h"
#include "sync_ports.h"
#include "sync_state.h"

namespace quarvel::sync {

namespace {

using namespace std::chrono_literals;

constexpr auto kSendConnectTimeout = 3s;
// Used both as the stream's time-out and as the frame allowance, which request and reply each get
// anew.
constexpr auto kSendTimeout = 60s;
constexpr auto kProbeTimeout = 2500ms;
constexpr auto kScanConnectTimeout = 400ms;
constexpr auto kRoundInterval = 700ms;
constexpr auto kAnswerWait = 80ms;
// Upper bound on probe threads alive at once in a scan: 253 hosts make chunks of 64, 64, 64 and
// 61.
constexpr std::size_t kScanChunk = 64;
constexpr std::size_t kAnswerSize = 2048;
// discover_devices cuts the challenge out with substr(8), so the length of this text and that
// offset must change together.
constexpr char kProbe[] = "QUARVEL?";

IoResult<TcpStream> connect_for_send(const SocketAddress& address) {
  auto connected = connect_tcp(address, kSendConnectTimeout);
  if (!connected.ok()) return connected;
  // Head and payload leave in separate writes; without this TCP could hold back a short one until
  // the previous one is acknowledged.
  connected.value().set_nodelay();
  connected.value().set_timeouts(kSendTimeout, kSendTimeout);
  return connected;
}

// One exchange on an open connection: the frame out, the reply in (its payload is dropped).
IoResult<std::string> exchange(TcpStream& stream, std::span<const std::uint8_t> header,
                               std::span<const std::uint8_t> payload) {
  if (auto error = write_sync_frame(stream, header, payload, FramePace{kSendTimeout})) {
    return *error;
  }
  // The client limit caps the reply's payload at kSmallPayloadLimit, whatever type its header
  // names.
  auto reply = read_sync_frame(stream, FrameLimit::client, FramePace{kSendTimeout});
  if (!reply.ok()) return reply.error();
  return utf8_lossy(reply.value().header);
}

using DeviceMap = std::map<std::string, DeviceInfo>;

// Shared by the probe threads and the broadcast loop. A device that answers both ways, or in
// several rounds, stays one entry, and its latest answer replaces the earlier one.
struct DiscoveryResults {
  std::mutex lock;
  DeviceMap devices;

  void put(const DeviceInfo& info, const std::string& own_id) {
    if (info.id == own_id) return;
    std::lock_guard guard(lock);
    devices[info.id] = info;
  }
};

// Probes one chunk of neighbours at a time and drops the hosts that fail. If nobody answers, four
// chunks of up to 400 ms connect time take about 1.6 s; a host that accepts but then stalls holds
// its chunk up longer.
void subnet_scan_worker(std::string own_id, std::shared_ptr<DiscoveryResults> results, Ipv4 own) {
  const auto hosts = scan_host_octets(own[3]);
  for (std::size_t start = 0; start < hosts.size(); start += kScanChunk) {
    const std::size_t end = std::min(hosts.size(), start + kScanChunk);
    std::vector<std::thread> probes;
    for (std::size_t i = start; i < end; ++i) {
      const SocketAddress address{{own[0], own[1], own[2], hosts[i]}, sync_ports().first_server};
      try {
        // Captures by value because address belongs to one loop pass, while the thread runs on
        // beyond it.
        probes.emplace_back([address, results, own_id] {
          auto answer = probe_device(address, kScanConnectTimeout);
          if (answer.ok()) results->put(answer.value(), own_id);
        });
      } catch (const std::system_error&) {
        // A host without a probe thread counts as one that did not answer.
      }
    }
    for (auto& probe : probes) probe.join();
  }
}

}  // namespace

std::string connect_error_text(const SocketAddress& address, const IoError& error) {
  const std::string addr = address.text();
  switch (error.kind) {
    case IoErrorKind::permission_denied:
      return "Zugriff auf das lokale Netz verweigert. Quarvel braucht am Handy die Erlaubnis "
             "„Geräte in der Nähe“ (lokales Netzwerk).";
    case IoErrorKind::connection_refused:
      return addr +
             ": Verbindung abgelehnt. Dort läuft kein Quarvel mit eingeschaltetem Sync – oder der "
             "Port stimmt nicht.";
    // These kinds mean that something was reached but hung up or sent bytes that failed the frame
    // checks.
    case IoErrorKind::connection_reset:
    case IoErrorKind::connection_aborted:
    case IoErrorKind::invalid_data:
    case IoErrorKind::unexpected_eof:
      return "Unter " + addr + " antwortet kein Quarvel (oder Sync ist dort aus).";
    case IoErrorKind::host_unreachable:
    case IoErrorKind::network_unreachable:
      // Leaves out the port, since the whole host is out of reach.
      return address.ip_text() +
             " ist im Netz nicht erreichbar. Sind beide Geräte im selben Netz (nicht im "
             "Gast-WLAN)?";
    case IoErrorKind::timed_out:
    // POSIX sockets report an expired read or write time-out as "would block", so it shares the
    // time-out text.
    case IoErrorKind::would_block:
      return addr +
             " antwortet nicht (Zeitüberschreitung). Meist blockt die Windows-Firewall am PC, oder "
             "am Handy fehlt die Erlaubnis „Geräte in der Nähe“ (lokales Netzwerk).";
    default:
      return addr + ": " + error.text;
  }
}

std::variant<std::string, Failure> send_sync_frame(const std::string& ip, std::uint16_t port,
                                                   std::span<const std::uint8_t> header,
                                                   std::span<const std::uint8_t> payload) {
  const auto address = parse_socket_address(ip + ":" + std::to_string(port));
  if (!address) return Failure{"Ungültige Adresse: " + ip};
  const std::string key = address->text();

  auto& cache = connection_cache();
  // Held through connecting and the exchange: two frames interleaved on one stream would mix up
  // their replies. The price is that a slow peer delays sends to all the others.
  std::lock_guard guard(cache.lock);
  IoError last;
  // The first attempt may reuse a cached connection that the peer has closed meanwhile; the second
  // opens a new one. A failed connect returns at once without a retry. If only the reply was lost,
  // the peer receives the same frame twice.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto cached = cache.connections.find(key);
    if (attempt == 2 || cached == cache.connections.end()) {
      auto fresh = connect_for_send(*address);
      if (!fresh.ok()) return Failure{connect_error_text(*address, fresh.error())};
      cache.connections.insert_or_assign(key, std::move(fresh.value()));
      cached = cache.connections.find(key);
    }
    auto reply = exchange(cached->second, header, payload);
    if (reply.ok()) return std::move(reply.value());
    // After a failed exchange the position in the stream is unknown, and leftover reply bytes
    // would be read as the start of the next reply.
    cache.connections.erase(cached);
    last = reply.error();
  }
  return Failure{"Senden an " + ip + " fehlgeschlagen: " + last.text};
}

IoResult<DeviceInfo> probe_device(const SocketAddress& address,
                                  std::chrono::milliseconds connect_timeout) {
  auto connected = connect_tcp(address, connect_timeout);
  if (!connected.ok()) return connected.error();
  auto& stream = connected.value();
  stream.set_timeouts(kProbeTimeout, kProbeTimeout);
  const auto own = own_device_info();
  // A new nonce for each probe ties the proof in the answer to this request.
  const std::string challenge = random_hex(16);
  const nlohmann::json hello = {
      {"from", own ? device_info_to_value(*own) : nullptr}, {"nonce", challenge}, {"t", "hello"}};
  const std::string text = hello.dump();
  if (auto error = write_sync_frame(stream, as_bytes(text), {}, FramePace{kProbeTimeout})) {
    return *error;
  }
  auto reply = read_sync_frame(stream, FrameLimit::client, FramePace{kProbeTimeout});
  if (!reply.ok()) return reply.error();
  const auto value = parse_header_json(reply.value().header);
  if (!value || !value->is_object()) return not_our_peer_error();
  const auto info_value = value->find("info");
  if (info_value == value->end()) return not_our_peer_error();
  auto info = device_info_from_value(*info_value);
  if (!info) return not_our_peer_error();
  info->ip = address.ip_text();
  // An empty key marks a record without a proven key; the probe still succeeds, so callers must
  // look at the key themselves.
  info->key = proven_device_key(*info_value, challenge).value_or("");
  return *info;
}

std::variant<DeviceInfo, Failure> probe_address(const std::string& ip, std::uint16_t port) {
  const auto first = ip.find_first_not_of(" \t\r\n\f\v");
  const auto last = ip.find_last_not_of(" \t\r\n\f\v");
  const std::string trimmed = first == std::string::npos ? "" : ip.substr(first, last - first + 1);
  const auto address = parse_socket_address(trimmed + ":" + std::to_string(port));
  if (!address) return Failure{"„" + ip + "“ ist keine gültige IP-Adresse"};
  // One address named by the caller gets ten times the connect time of a scanned host.
  auto answer = probe_device(*address, 4s);
  if (!answer.ok()) return Failure{connect_error_text(*address, answer.error())};
  return answer.value();
}

// Gives 253 entries for an own number from 1 to 254, and all 254 when it is 0 or 255.
std::vector<std::uint8_t> scan_host_octets(std::uint8_t own) {
  std::vector<std::uint8_t> hosts;
  for (int host = 1; host <= 254; ++host) {
    if (host != own) hosts.push_back(static_cast<std::uint8_t>(host));
  }
  return hosts;
}

// The time-out limits only the broadcast loop. The scan starts first and is joined afterwards, so
// a call with 500 ms can still last as long as the scan. If the UDP socket cannot be bound, the
// scan's results stand alone.
std::vector<DeviceInfo> discover_devices(std::uint64_t timeout_ms) {
  const auto own = own_device_info();
  const std::string own_id = own ? own->id : std::string();
  const auto timeout = std::chrono::milliseconds(std::clamp<std::uint64_t>(timeout_ms, 500, 10000));
  const auto deadline = Clock::now() + timeout;
  auto results = std::make_shared<DiscoveryResults>();

  const auto local = local_ipv4();
  std::thread scan;
  if (local) {
    try {
      scan = std::thread(subnet_scan_worker, own_id, results, *local);
    } catch (const std::system_error&) {
      // Without the scan, broadcast answers still count.
    }
  }

  if (auto udp = bind_udp({0, 0, 0, 0}, 0); udp.ok()) {
    allow_broadcast(udp.value());
    std::vector<SocketAddress> targets;
    // Under the loopback test address the limited broadcast would leave the machine.
    const std::uint16_t discovery = sync_ports().discovery;
    if (!local_ipv4_is_test_address()) targets.push_back({{255, 255, 255, 255}, discovery});
    if (local) targets.push_back({{(*local)[0], (*local)[1], (*local)[2], 255}, discovery});

    std::uint8_t buffer[kAnswerSize];
    std::optional<Clock::time_point> last_round;
    // Peers that know challenges sign this one; older peers read the first eight bytes only.
    const std::string probe = std::string(kProbe) + random_hex(16);
    while (Clock::now() < deadline) {
      // The first round goes out at once and later ones repeat it, as UDP may lose datagrams. A
      // 2000 ms time-out allows three rounds, one of 500 ms a single round.
      if (!last_round || Clock::now() - *last_round > kRoundInterval) {
        for (const auto& target : targets) {
          send_datagram(udp.value(), target, reinterpret_cast<const std::uint8_t*>(probe.data()),
                        probe.size());
        }
        last_round = Clock::now();
      }
      // The short wait bounds how late the loop notices the deadline or the next round.
      auto datagram = receive_datagram(udp.value(), buffer, sizeof buffer, kAnswerWait);
      if (!datagram.ok() || !datagram.value().from) continue;
      const auto value = parse_header_json({buffer, datagram.value().size});
      // Here the record is the top-level value, not nested under "info" as in the TCP reply.
      // Datagrams that yield no record are skipped.
      auto info = value ? device_info_from_value(*value) : std::nullopt;
      if (!info) continue;
      info->ip = datagram.value().from->ip_text();
      // The challenge is the same in every round, so a late answer to an earlier round still
      // matches.
      info->key = proven_device_key(*value, probe.substr(8)).value_or("");
      results->put(*info, own_id);
    }
  }
  // Must come before the results are copied, or late probes would be missing; destroying a
  // joinable thread would also end the program.
  if (scan.joinable()) scan.join();

  std::vector<DeviceInfo> devices;
  {
    std::lock_guard guard(results->lock);
    for (const auto& [id, info] : results->devices) devices.push_back(info);
  }
  sort_devices_by_name(devices);
  return devices;
}

}  // namespace quarvel::sync
