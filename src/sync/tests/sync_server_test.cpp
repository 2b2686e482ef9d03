// The server and the commands in one process, against raw connections and datagrams.
#include <algorithm>
#include <optional>
#include <thread>

#include "base64.h"
#include "stream_pair.h"
#include "sync_fixture.h"
#include "sync_state.h"

namespace quarvel::sync {
namespace {

using namespace testing;

TEST_F(SyncServiceTest, TransferIsAnsweredReportedAndTakenOnce) {
  const auto own = start();
  EXPECT_EQ(own.platform, "windows");
  EXPECT_EQ(own.ip, "127.0.0.1");
  auto stream = raw_connect(own.port);
  const std::vector<std::uint8_t> payload = {'P', 'K', 3, 4, 0, 200, 10};
  EXPECT_EQ(raw_exchange(stream, R"({"t":"transfer","name":"x"})", payload), R"({"t":"ok"})");

  const auto event = events.next();
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["ip"], "127.0.0.1");
  EXPECT_EQ((*event)["size"], payload.size());
  EXPECT_EQ((*event)["header"], nlohmann::json({{"t", "transfer"}, {"name", "x"}}));
  const auto id = (*event)["id"].get<std::uint64_t>();

  const auto taken = quarvel::sync_take({{"id", id}});
  ASSERT_TRUE(taken.ok);
  EXPECT_EQ(taken.result, base64_encode(payload));
  const auto again = quarvel::sync_take({{"id", id}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "Daten nicht mehr vorhanden");
}

// A payload from a megabyte on leaves the channel: the hand-out gets its exact bytes and the
// answer names where the page reads them. Below that it stays Base64 text. Either way once only.
TEST_F(SyncServiceTest, BigPayloadsAreHandedOutAndSmallOnesStayInline) {
  const auto own = start();
  auto stream = raw_connect(own.port);
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, kHandOutPayloadBytes - 1,
                                 kHandOutPayloadBytes, kHandOutPayloadBytes * 3 + 7}) {
    std::vector<std::uint8_t> payload(size);
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>((i * 131) >> 3);
    ASSERT_EQ(raw_exchange(stream, R"({"t":"live-scene"})", payload), R"({"t":"ok"})");
    const auto event = events.next();
    ASSERT_TRUE(event);
    const auto id = (*event)["id"].get<std::uint64_t>();
    std::vector<std::vector<std::uint8_t>> handed;
    const HandOut hand_out = [&handed](std::vector<std::uint8_t> bytes) {
      handed.push_back(std::move(bytes));
      return "quarvel://app/_blob/" + std::to_string(handed.size());
    };
    const auto taken = quarvel::sync_take_handing_out({{"id", id}}, hand_out);
    if (size == 0) {
      // An empty payload is not kept at all.
      EXPECT_EQ(taken.error, "Daten nicht mehr vorhanden");
      continue;
    }
    ASSERT_TRUE(taken.ok) << size << ": " << taken.error;
    if (size < kHandOutPayloadBytes) {
      EXPECT_TRUE(handed.empty()) << size;
      EXPECT_EQ(taken.result, base64_encode(payload)) << size;
    } else {
      ASSERT_EQ(handed.size(), 1u) << size;
      EXPECT_TRUE(handed.front() == payload) << size;
      EXPECT_EQ(taken.result, (nlohmann::json{{"url", "quarvel://app/_blob/1"}})) << size;
    }
    EXPECT_EQ(quarvel::sync_take_handing_out({{"id", id}}, hand_out).error,
              "Daten nicht mehr vorhanden")
        << size;
    EXPECT_LE(handed.size(), 1u) << size;
  }
}

TEST_F(SyncServiceTest, HelloEmptyPayloadAndNonJsonHeaders) {
  const auto own = start("self", "Büro");
  auto stream = raw_connect(own.port);
  const auto hello = nlohmann::json::parse(raw_exchange(stream, R"({"t":"hello","from":null})"));
  EXPECT_EQ(hello["t"], "hello");
  EXPECT_EQ(hello["info"]["name"], "Büro");
  EXPECT_EQ(hello["info"]["port"], own.port);
  EXPECT_FALSE(events.next(200ms)) << "a hello is not reported";

  EXPECT_EQ(raw_exchange(stream, R"({"t":"live-end"})"), R"({"t":"ok"})");
  auto event = events.next();
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["size"], 0);
  EXPECT_EQ(quarvel::sync_take({{"id", (*event)["id"]}}).error, "Daten nicht mehr vorhanden");

  // A header that is not JSON, or nested beyond any real header, is reported as null; the
  // event still goes out and the sink can write it.
  for (const std::string& header :
       {std::string("kein json"), std::string(120'000, '[') + std::string(120'000, ']')}) {
    EXPECT_EQ(raw_exchange(stream, header, {9}), R"({"t":"ok"})");
    event = events.next();
    ASSERT_TRUE(event);
    EXPECT_TRUE((*event)["header"].is_null());
    EXPECT_EQ((*event)["size"], 1);
  }
}

TEST_F(SyncServiceTest, MessageIdsCountOnAcrossRestarts) {
  auto own = start();
  {
    auto stream = raw_connect(own.port);
    raw_exchange(stream, R"({"t":"live-end"})");
  }
  const auto first = (*events.next())["id"].get<std::uint64_t>();
  stop_sync();
  own = start();
  auto stream = raw_connect(own.port);
  raw_exchange(stream, R"({"t":"live-end"})");
  EXPECT_EQ((*events.next())["id"].get<std::uint64_t>(), first + 1);
}

TEST_F(SyncServiceTest, OversizedHeaderOrPayloadClosesWithoutReply) {
  const auto own = start();
  {
    auto stream = raw_connect(own.port);
    write_bytes(stream, frame_head("", 0, 262'145));
    EXPECT_TRUE(closed_without_reply(stream));
  }
  {
    auto stream = raw_connect(own.port);
    write_bytes(stream, frame_head(R"({"t":"transfer","name":"x"})", 536'870'913));
    EXPECT_TRUE(closed_without_reply(stream));
  }
  {
    auto stream = raw_connect(own.port);
    write_bytes(stream, {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'});
    EXPECT_TRUE(closed_without_reply(stream));
  }
  EXPECT_FALSE(events.next(100ms));
}

TEST_F(SyncServiceTest, ConnectionLimitsPerAddressAndInAll) {
  const auto own = start();
  std::vector<TcpStream> open;
  for (int i = 0; i < 8; ++i) open.push_back(raw_connect(own.port, {127, 0, 0, 1}));
  // A hello on the last one proves all eight were taken in.
  EXPECT_NE(raw_exchange(open.back(), R"({"t":"hello"})").find("hello"), std::string::npos);
  auto ninth = raw_connect(own.port, {127, 0, 0, 1});
  EXPECT_TRUE(closed_without_reply(ninth));

  for (std::uint8_t host = 2; host <= 4; ++host) {
    for (int i = 0; i < 8; ++i) open.push_back(raw_connect(own.port, {127, 0, 0, host}));
  }
  EXPECT_NE(raw_exchange(open.back(), R"({"t":"hello"})").find("hello"), std::string::npos);
  auto thirty_third = raw_connect(own.port, {127, 0, 0, 5});
  EXPECT_TRUE(closed_without_reply(thirty_third));

  // Closing one frees its slot.
  open.front().socket().close();
  EXPECT_NE(exchange_once_admitted(own.port, {127, 0, 0, 5}).find("hello"), std::string::npos);
  // The slot came from that close, not from the server's first-frame deadline ending others.
  std::size_t stillOpen = 0;
  for (std::size_t i = 1; i < open.size(); ++i) {
    std::uint8_t byte = 0;
    auto got = open[i].read_some(&byte, 1, Clock::now() + 1ms);
    if (!got.ok() && (got.error().kind == IoErrorKind::timed_out ||
                      got.error().kind == IoErrorKind::would_block))
      ++stillOpen;
  }
  EXPECT_EQ(stillOpen, open.size() - 1);
}

TEST_F(SyncServiceTest, InboxKeepsTheNewest24Payloads) {
  const auto own = start();
  auto stream = raw_connect(own.port);
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(raw_exchange(stream, R"({"t":"transfer","name":"x"})", {std::uint8_t(i)}),
              R"({"t":"ok"})");
    ids.push_back((*events.next())["id"].get<std::uint64_t>());
  }
  EXPECT_EQ(quarvel::sync_take({{"id", ids[0]}}).error, "Daten nicht mehr vorhanden");
  for (int i = 1; i < 25; ++i) {
    const auto taken = quarvel::sync_take({{"id", ids[i]}});
    ASSERT_TRUE(taken.ok) << i;
    EXPECT_EQ(taken.result, base64_encode(std::vector<std::uint8_t>{std::uint8_t(i)}));
  }
}

// Outgoing connections of earlier tests may have used a port of the range as their own local
// port; while they linger in TIME_WAIT nobody can listen there, the service included.
TEST_F(SyncServiceTest, TakesTheFirstFreePortAndRefreshesOnSecondStart) {
  // The test holds the first two ports of the range and expects the service on the third.
  std::vector<Socket> held;
  for (std::uint16_t port = ports.first_server; port < ports.first_server + 2; ++port) {
    auto bound = bind_tcp_listener(port);
    ASSERT_TRUE(bound.ok()) << port;
    held.push_back(std::move(bound.value()));
  }
  const std::uint16_t expected = ports.first_server + 2;
  const auto first = start("a", "Erster");
  EXPECT_EQ(first.port, expected);
  const auto local = quarvel::sync_local({});
  EXPECT_EQ(local.result["port"], expected);
  const auto second = start("b", "Zweiter");
  EXPECT_EQ(second.port, expected);
  EXPECT_EQ(second.name, "Zweiter");
  EXPECT_EQ(second.id, "b");
}

TEST_F(SyncServiceTest, NoFreePortIsRefused) {
  std::vector<Socket> taken;
  for (std::uint16_t port = ports.first_server; port <= ports.last_server; ++port) {
    auto bound = bind_tcp_listener(port);
    ASSERT_TRUE(bound.ok()) << port;
    taken.push_back(std::move(bound.value()));
  }
  const auto started = quarvel::sync_start({{"id", "a"}, {"name", "n"}, {"version", "1"}});
  EXPECT_FALSE(started.ok);
  EXPECT_EQ(started.error, "Empfang konnte nicht gestartet werden (Port belegt?)");
  EXPECT_TRUE(quarvel::sync_local({}).result["port"].is_null());
}

TEST_F(SyncServiceTest, StopWhileOffAndLocalInfo) {
  EXPECT_TRUE(quarvel::sync_stop({}).ok);
  EXPECT_TRUE(quarvel::sync_stop({}).result.is_null());
  const auto local = quarvel::sync_local({});
  ASSERT_TRUE(local.ok);
  EXPECT_EQ(local.result["ip"], "127.0.0.1");
  EXPECT_EQ(local.result["platform"], "windows");
  EXPECT_TRUE(local.result["port"].is_null());
  EXPECT_FALSE(local.result["systemName"].get<std::string>().empty());
}

TEST_F(SyncServiceTest, StopDuringATransferShutsTheConnectionAndEmptiesTheInbox) {
  const auto own = start();
  auto stored = raw_connect(own.port);
  raw_exchange(stored, R"({"t":"transfer","name":"x"})", {1, 2, 3});
  const auto id = (*events.next())["id"];

  auto stream = raw_connect(own.port);
  write_bytes(stream, frame_head(R"({"t":"transfer","name":"y"})", 1 << 20));
  write_bytes(stream, std::vector<std::uint8_t>(1000, 5));
  // Stop while the server is inside that transfer: once its payload is reserved.
  const auto reserved = Clock::now() + 30s;
  while (in_flight_payload_bytes().load() < (1u << 20) && Clock::now() < reserved)
    std::this_thread::sleep_for(5ms);
  ASSERT_GE(in_flight_payload_bytes().load(), 1u << 20);
  const auto before = Clock::now();
  stop_sync();
  EXPECT_LT(Clock::now() - before, 2s);
  EXPECT_TRUE(closed_without_reply(stream));
  EXPECT_EQ(quarvel::sync_take({{"id", id}}).error, "Daten nicht mehr vorhanden");
  // The cut connection's thread gives its reservation back as it unwinds, which may be just after
  // stop_sync has returned.
  const auto deadline = Clock::now() + 30s;
  while (in_flight_payload_bytes().load() != 0u && Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(in_flight_payload_bytes().load(), 0u);
}

// Sends `datagram` from loopback to the responder; the answer, or none within the wait.
std::optional<std::string> ask_responder(const std::string& datagram) {
  auto udp = bind_udp({127, 0, 0, 1}, 0);
  EXPECT_TRUE(udp.ok());
  send_datagram(udp.value(), SocketAddress{{127, 0, 0, 1}, sync_ports().discovery},
                reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size());
  std::uint8_t buffer[2048];
  auto answer = receive_datagram(udp.value(), buffer, sizeof buffer, 500ms);
  if (!answer.ok()) return std::nullopt;
  return std::string(reinterpret_cast<char*>(buffer), answer.value().size);
}

TEST_F(SyncServiceTest, DiscoveryResponderAnswersProbesOnly) {
  const auto own = start("self", "Büro");
  const auto answer = ask_responder("QUARVEL?");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, R"({"id":"self","ip":"127.0.0.1","name":"Büro","platform":"windows","port":)" +
                         std::to_string(own.port) + R"(,"version":"0.17.2"})");
  EXPECT_TRUE(ask_responder("QUARVEL?+more"));
  EXPECT_FALSE(ask_responder("QUARVEL"));
  EXPECT_FALSE(ask_responder("quarvel?"));
}

TEST_F(SyncServiceTest, CommandsRefuseMissingOrWrongArguments) {
  struct Case {
    CommandOutcome (*command)(const nlohmann::json&);
    nlohmann::json args;
    std::string error;
  };
  const Case cases[] = {
      {quarvel::sync_start,
       {{"id", "a"}, {"name", "n"}},
       "Ungültiges Argument „version“: fehlt oder hat den falschen Typ."},
      {quarvel::sync_take,
       {{"id", -1}},
       "Ungültiges Argument „id“: fehlt oder hat den falschen Typ."},
      {quarvel::sync_probe,
       {{"ip", "127.0.0.1"}, {"port", 70000}},
       "Ungültiges Argument „port“: fehlt oder hat den falschen Typ."},
      {quarvel::sync_discover, nlohmann::json::array(),
       "Ungültiges Argument „timeoutMs“: fehlt oder hat den falschen Typ."},
      {quarvel::sync_send,
       {{"ip", "127.0.0.1"}, {"port", 1}, {"header", "{}"}, {"payload", "QR=="}},
       ""},
  };
  for (const auto& c : cases) {
    const auto outcome = c.command(c.args);
    EXPECT_FALSE(outcome.ok) << c.args;
    if (!c.error.empty()) {
      EXPECT_EQ(outcome.error, c.error);
    }
  }
  EXPECT_EQ(quarvel::sync_take({{"id", 5.0}}).error, "Daten nicht mehr vorhanden");
}

// Sends `bytes` one at a time, a pause between them, until the server ends the connection;
// returns how long that took, or nothing when it stayed open for all of `patience`.
std::optional<std::chrono::milliseconds> trickle_until_closed(
    TcpStream& stream, const std::vector<std::uint8_t>& bytes, std::chrono::milliseconds patience) {
  const auto start = Clock::now();
  stream.set_timeouts(200ms, 200ms);
  std::size_t next = 0;
  while (Clock::now() - start < patience) {
    std::uint8_t byte = 0;
    auto got = stream.read_some(&byte, 1, Clock::now() + 300ms);
    if ((got.ok() && got.value() == 0) ||
        (!got.ok() && got.error().kind != IoErrorKind::timed_out &&
         got.error().kind != IoErrorKind::would_block)) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    if (next < bytes.size()) {
      if (stream.write_all(&bytes[next], 1, Clock::now() + 1s)) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      }
      ++next;
    }
    std::this_thread::sleep_for(700ms);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> frame_bytes(const std::string& header) {
  std::vector<std::uint8_t> out = {'Q', 'R', 'V', 'L',
                                   0,   0,   0,   static_cast<std::uint8_t>(header.size())};
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), 8, 0);
  return out;
}

TEST_F(SyncServiceTest, SilentConnectionsLoseTheirSlotsAfterTheFrameDeadline) {
  const auto own = start();
  std::vector<TcpStream> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(raw_connect(own.port, {127, 0, 0, 1}));
  // All eight slots of this address are held by peers that send nothing ...
  auto refused = raw_connect(own.port, {127, 0, 0, 1});
  EXPECT_TRUE(closed_without_reply(refused));
  // ... until the first frame's deadline has passed for them.
  for (auto& stream : silent) EXPECT_TRUE(closed_without_reply(stream, 25s));
  EXPECT_NE(exchange_once_admitted(own.port, {127, 0, 0, 1}).find("hello"), std::string::npos);
}

TEST_F(SyncServiceTest, TricklingPeersAreCutOffAtTheFrameDeadline) {
  const auto own = start();
  // First frame trickled from the start, and a later frame trickled after a sound first one:
  // both are ended near the 15 s frame deadline although every byte keeps the socket busy.
  auto first = raw_connect(own.port);
  auto later = raw_connect(own.port);
  EXPECT_NE(raw_exchange(later, R"({"t":"hello"})").find("hello"), std::string::npos);
  const auto bytes =
      frame_bytes(R"({"t":"live-end","pad":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})");
  std::optional<std::chrono::milliseconds> first_closed;
  std::thread other([&] { first_closed = trickle_until_closed(first, bytes, 30s); });
  const auto later_closed = trickle_until_closed(later, bytes, 30s);
  other.join();
  for (const auto& closed : {first_closed, later_closed}) {
    ASSERT_TRUE(closed.has_value());
    EXPECT_GE(closed->count(), 12'000);
    EXPECT_LE(closed->count(), 22'000);
  }
  EXPECT_FALSE(events.next(100ms));
}

TEST_F(SyncServiceTest, TricklingHalfGigabyteTransfersLoseSlotAndBudgetWhileARealOneGoesThrough) {
  // Two transfers announced at 512 MiB each, then a byte every second: before, they held the
  // whole 1 GiB budget for 2 h 17 min and every real transfer was cut off.
  const auto own = start();
  const auto head = frame_head(R"({"t":"transfer","name":"x"})", 512ull << 20);
  std::vector<TcpStream> tricklers;
  for (int i = 0; i < 2; ++i) {
    tricklers.push_back(raw_connect(own.port));
    write_bytes(tricklers.back(), head);
  }
  std::vector<std::optional<std::chrono::milliseconds>> closed(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      closed[i] = trickle_until_closed(tricklers[i], std::vector<std::uint8_t>(64, 1), 30s);
    });
  }
  std::this_thread::sleep_for(1s);
  EXPECT_LE(in_flight_payload_bytes().load(), 4ull << 20);
  auto real = raw_connect(own.port);
  const std::vector<std::uint8_t> payload(8 << 20, 'P');
  EXPECT_EQ(raw_exchange(real, R"({"t":"transfer","name":"echt"})", payload), R"({"t":"ok"})");
  for (auto& t : threads) t.join();
  for (const auto& c : closed) {
    ASSERT_TRUE(c.has_value());
    EXPECT_LE(c->count(), 22'000);
  }
  EXPECT_EQ(in_flight_payload_bytes().load(), 0u);
}

}  // namespace
}  // namespace quarvel::sync
