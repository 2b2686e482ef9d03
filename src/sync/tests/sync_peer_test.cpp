// Two devices: this process and the test peer in a process of its own, over loopback.
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "base64.h"
#include "peer_process.h"
#include "stream_pair.h"
#include "sync_client.h"
#include "sync_fixture.h"

namespace quarvel::sync {
namespace {

using namespace testing;

// Sends the start command and waits for the peer's record. The name goes last and unquoted because
// it may contain a space, as in "Büro 2". A peer that does not answer is recorded as a failure,
// but the caller goes on with an empty DeviceInfo, whose port is of no use.
DeviceInfo start_peer(PeerProcess& peer, const std::string& id, const std::string& name) {
  peer.send("start " + id + " " + name);
  const auto started = peer.expect("started");
  EXPECT_TRUE(started) << "peer did not start";
  return started ? *device_info_from_json(*started) : DeviceInfo{};
}

// Runs the send command in this process, with the payload as Base64 text as the command expects
// it.
CommandOutcome send_to(std::uint16_t port, const std::string& header,
                       const std::vector<std::uint8_t>& payload,
                       const std::string& ip = "127.0.0.1") {
  return quarvel::sync_send(
      {{"ip", ip}, {"port", port}, {"header", header}, {"payload", base64_encode(payload)}});
}

// Lets the system choose a port and returns its number. The listener closes on return, so a
// connection to that port is refused, which is what the caller wants.
std::uint16_t free_port() {
  auto listener = bind_tcp_listener(0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(listener.value().fd(), reinterpret_cast<sockaddr*>(&address), &length);
  // The socket address holds the port in network byte order.
  return ntohs(address.sin_port);
}

// A stand-in peer on an ephemeral port that runs `serve` on each accepted connection.
class FakePeer {
 public:
  // One thread serves one connection at a time, and a connection closes when `serve` returns and
  // `accepted` goes out of scope. Whatever `serve` captures by reference must outlive this object,
  // so tests declare it before the FakePeer.
  template <typename Serve>
  explicit FakePeer(Serve serve) {
    auto listener = bind_tcp_listener(0);
    listener_ = std::move(listener.value());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve] {
      for (;;) {
        auto accepted = accept_connection(listener_);
        // Also checked after a successful accept, so a connection that slips in during destruction
        // is dropped without being served.
        if (!accepted.ok() || stop_) return;
        // Limits how long a silent client can hold `serve`, and with it the join in the
        // destructor.
        accepted.value().stream.set_timeouts(5s, 5s);
        serve(accepted.value().stream);
      }
    });
  }
  // The order matters: the flag is set first, then the shutdown wakes the blocked accept, and only
  // then can the join return.
  ~FakePeer() {
    stop_ = true;
    listener_.shutdown_both();
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  Socket listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(SyncServiceTest, SendReachesThePeerWhoTakesThePayload) {
  PeerProcess peer;
  const auto info = start_peer(peer, "peer-1", "Zeichenbrett");
  // The zero byte and 255 show that binary data survives both Base64 and the frame.
  const std::vector<std::uint8_t> payload = {'P', 'K', 0, 1, 2, 255};
  const auto sent = send_to(info.port, R"({"t":"transfer","name":"Plan"})", payload);
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_EQ(sent.result, R"({"t":"ok"})");

  const auto event = nlohmann::json::parse(*peer.expect("event"));
  EXPECT_EQ(event["id"], 0) << "the first message after program start has id 0";
  EXPECT_EQ(event["ip"], "127.0.0.1");
  EXPECT_EQ(event["size"], payload.size());
  EXPECT_EQ(event["header"]["name"], "Plan");
  peer.send("take 0");
  EXPECT_EQ(peer.expect("taken"), base64_encode(payload));

  // An empty payload is a frame with length 0.
  ASSERT_TRUE(send_to(info.port, R"({"t":"live-end"})", {}).ok);
  EXPECT_EQ(nlohmann::json::parse(*peer.expect("event"))["size"], 0);

  // Numbering continues after the peer's sync is switched off and on.
  peer.send("stop");
  // Waits for the confirmation, so the next start does not meet a service that is still stopping.
  peer.expect("stopped");
  const auto restarted = start_peer(peer, "peer-1", "Zeichenbrett");
  ASSERT_TRUE(send_to(restarted.port, R"({"t":"live-end"})", {}).ok);
  // The transfer had id 0 and the first live-end id 1. The counter belongs to the process and not
  // to one run of the service, so this one is 2.
  EXPECT_EQ(nlohmann::json::parse(*peer.expect("event"))["id"], 2);
}

TEST_F(SyncServiceTest, SendRecoversWhenThePeerRestarted) {
  // Declared outside the block because the second peer has to come up on the same port.
  std::uint16_t port = 0;
  {
    PeerProcess peer;
    port = start_peer(peer, "peer-1", "Eins").port;
    ASSERT_TRUE(send_to(port, R"({"t":"live-end"})", {}).ok);
    peer.expect("event");
  }  // killed, its connection in our cache is dead
  PeerProcess peer;
  // With another port the send would open a new connection and never touch the dead one in the
  // cache.
  ASSERT_EQ(start_peer(peer, "peer-1", "Eins").port, port);
  const auto sent = send_to(port, R"({"t":"transfer","name":"n"})", {1});
  EXPECT_TRUE(sent.ok) << sent.error;
  EXPECT_TRUE(peer.expect("event"));
}

TEST_F(SyncServiceTest, SendFailuresAreWorded) {
  // 300 does not fit into one part of an IPv4 address, so the text is refused as an address.
  const auto bad = send_to(47811, "{}", {}, "192.168.1.300");
  EXPECT_EQ(bad.error, "Ungültige Adresse: 192.168.1.300");

  const auto port = free_port();
  EXPECT_EQ(send_to(port, "{}", {}).error,
            "127.0.0.1:" + std::to_string(port) +
                ": Verbindung abgelehnt. Dort läuft kein Quarvel mit eingeschaltetem Sync – oder "
                "der Port stimmt nicht.");

  // Ten characters are no multiple of four, so the padding is missing. Nothing listens on the
  // port, yet the error is about the data: the payload is checked before connecting.
  const auto unpadded = quarvel::sync_send(
      {{"ip", "127.0.0.1"}, {"port", port}, {"header", "{}"}, {"payload", "UXVhcnZlbA"}});
  EXPECT_EQ(unpadded.error.rfind("Daten ungültig: ", 0), 0u) << unpadded.error;
}

// The peer reads a whole frame and closes without a reply. The sender cannot tell whether it was
// handled and tries once more, then reports the failure; a receiver may therefore see the same
// message twice.
TEST_F(SyncServiceTest, PeerThatDropsEveryConnectionGetsTheFrameTwice) {
  std::atomic<int> frames{0};
  FakePeer fake([&](TcpStream& stream) {
    // Counted before the connection closes, so the number is final once the send has failed.
    if (read_sync_frame(stream, FrameLimit::server, FramePace{5s}).ok()) ++frames;
  });
  const auto sent = send_to(fake.port(), R"({"t":"transfer","name":"n"})", {1, 2});
  // Only the beginning is compared; the rest of the text is the cause of the failure.
  EXPECT_EQ(sent.error.rfind("Senden an 127.0.0.1 fehlgeschlagen: ", 0), 0u) << sent.error;
  EXPECT_EQ(frames.load(), 2);
}

TEST_F(SyncServiceTest, ReplyWithTooLargePayloadFailsTheSend) {
  FakePeer fake([](TcpStream& stream) {
    // Loops so that further frames on the same connection get the same oversized answer.
    while (read_sync_frame(stream, FrameLimit::server, FramePace{5s}).ok()) {
      // 70'000 bytes exceed the 65'536 that a client accepts in a reply.
      const std::vector<std::uint8_t> big(70'000, 1);
      write_sync_frame(stream, as_bytes(std::string(R"({"t":"ok"})")), big, FramePace{5s});
    }
  });
  EXPECT_EQ(send_to(fake.port(), R"({"t":"live-end"})", {}).error,
            "Senden an 127.0.0.1 fehlgeschlagen: Nutzlast zu groß");
}

TEST_F(SyncServiceTest, ProbeReadsThePeerRecord) {
  PeerProcess peer;
  const auto info = start_peer(peer, "peer-1", "Büro 2");
  // The blanks around the address are trimmed, and the result carries the address without them.
  const auto probed = quarvel::sync_probe({{"ip", "  127.0.0.1 "}, {"port", info.port}});
  ASSERT_TRUE(probed.ok) << probed.error;
  EXPECT_EQ(probed.result["id"], "peer-1");
  EXPECT_EQ(probed.result["name"], "Büro 2");
  EXPECT_EQ(probed.result["ip"], "127.0.0.1");
  EXPECT_EQ(probed.result["port"], info.port);

  // Host names are not resolved; the probe takes numeric addresses only.
  EXPECT_EQ(quarvel::sync_probe({{"ip", "werkstatt-pc"}, {"port", info.port}}).error,
            "„werkstatt-pc“ ist keine gültige IP-Adresse");
}

TEST_F(SyncServiceTest, ProbeOfADeviceWithSyncOffFails) {
  FakePeer fake([](TcpStream& stream) {
    if (read_sync_frame(stream, FrameLimit::server, FramePace{5s}).ok()) {
      // A peer with sync off still answers the hello, but with null in place of its record. The
      // probe reports that with the same text as for a foreign service.
      write_sync_frame(stream, as_bytes(std::string(R"({"info":null,"t":"hello"})")), {},
                       FramePace{5s});
    }
  });
  EXPECT_EQ(quarvel::sync_probe({{"ip", "127.0.0.1"}, {"port", fake.port()}}).error,
            "Unter 127.0.0.1:" + std::to_string(fake.port()) +
                " antwortet kein Quarvel (oder Sync ist dort aus).");
}

TEST_F(SyncServiceTest, DiscoveryFindsOthersButNeverItself) {
  // The scan asks the first port of the range only.
  {
    // A peer that carries our own id holds the first port and the responder.
    PeerProcess twin;
    // The twin has to start before our own service to get the first port, the only one the scan
    // asks. Its answers carry the id "self" and must be dropped like our own.
    ASSERT_EQ(start_peer(twin, "self", "Zwilling").port, ports.first_server);
    start("self", "Werkbank");
    const auto before = Clock::now();
    const auto found = quarvel::sync_discover({{"timeoutMs", 100}});
    // The requested 100 ms are raised to a minimum of 500 ms.
    EXPECT_GE(Clock::now() - before, 500ms);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.result, nlohmann::json::array());
  }
  PeerProcess peer;
  // The twin ended with its block, which freed the first port for this peer. Our own service is
  // still running and must not appear in the result.
  ASSERT_EQ(start_peer(peer, "peer-2", "Zeichenbrett").port, ports.first_server);
  const auto found = quarvel::sync_discover({{"timeoutMs", 800}});
  ASSERT_TRUE(found.ok);
  // The peer can answer the datagram as well as the scan, but is listed once.
  ASSERT_EQ(found.result.size(), 1u) << found.result;
  EXPECT_EQ(found.result[0]["id"], "peer-2");
  EXPECT_EQ(found.result[0]["port"], ports.first_server);
  // The peer may be found under more than one loopback address, so only the common beginning is
  // compared.
  EXPECT_EQ(found.result[0]["ip"].get<std::string>().rfind("127.0.0.", 0), 0u);
}

TEST_F(SyncServiceTest, DiscoveryWaitsForTheSubnetScan) {
  // A host that accepts on the first port but never answers holds its scan chunk for the
  // probe's 2.5 s read time-out; discovery returns only after that, though its own time-out is
  // 0.5 s.
  Socket silent(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = SocketAddress{{127, 0, 0, 2}, ports.first_server}.to_sockaddr();
  ASSERT_EQ(::bind(silent.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Listening without accepting is enough: the system completes the connection from the backlog,
  // so the probe connects and then waits for an answer that never comes.
  ASSERT_EQ(::listen(silent.fd(), 8), 0);
  start("self", "Werkbank");
  const auto before = Clock::now();
  const auto found = quarvel::sync_discover({{"timeoutMs", 100}});
  const auto took = Clock::now() - before;
  EXPECT_TRUE(found.ok);
  // Slightly below the probe's 2.5 s, to allow for timer inaccuracy.
  EXPECT_GE(took, 2400ms);
  EXPECT_LT(took, 6s);
}

TEST_F(SyncServiceTest, ExitWhileConnectionsAreBusyIsClean) {
  // Senders keep the peer's connection threads storing into its inbox and emitting events while
  // its main thread exits; the service's records outlive every thread, so each exit is orderly
  // (built with a sanitizer, a thread touching freed state would fail the exit status).
  for (int round = 0; round < 5; ++round) {
    PeerProcess peer;
    const auto info = start_peer(peer, "peer-1", "Eins");
    peer.send("quiet");
    ASSERT_TRUE(peer.expect("quiet"));
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    for (int k = 0; k < 8; ++k) {
      const Ipv4 source{127, 0, 0, static_cast<std::uint8_t>(1 + k % 4)};
      // The source address is copied because it ends with the loop round; the rest is captured by
      // reference and stays alive until the joins below.
      senders.emplace_back([&, source] {
        // Generous limits: a sender that gave up on a busy machine would leave the count short.
        auto connected = connect_tcp(SocketAddress{{127, 0, 0, 1}, info.port}, 20s, source);
        if (!connected.ok()) return;
        connected.value().set_nodelay();
        connected.value().set_timeouts(20s, 20s);
        // Must not be empty: the inbox does not keep empty payloads, and the test needs the
        // connection threads to be storing.
        const std::vector<std::uint8_t> payload(64, 1);
        while (!done && raw_exchange(connected.value(), R"({"t":"transfer","name":"n"})",
                                     payload) == R"({"t":"ok"})") {
          ++answered;
        }
      });
    }
    while (answered < 200) std::this_thread::sleep_for(1ms);
    // Sent only after 200 answers, so the exit meets connections that are in use.
    peer.send("exit");
    EXPECT_EQ(peer.wait_exit(), 0) << "round " << round;
    // Set only after the peer has gone, so the senders keep up the load during its exit. Most
    // likely they have already stopped by then, because an exchange on a closed connection no
    // longer returns the ok reply.
    done = true;
    for (auto& sender : senders) sender.join();
  }
}

}  // namespace
}  // namespace quarvel::sync
