/*
 * Checks how one sync frame is written, read and refused, over two connected streams inside the
 * test process. A typical case writes raw bytes or a frame into one end, reads the other with
 * read_sync_frame, and compares the payload, the error text or the error kind. Because a write can
 * block until the other side reads, complete frames are written from a second thread that is
 * joined after the read. The count of payload bytes in flight is shared by the whole process, so
 * several tests end by checking that it is back at zero; a test that leaves bytes reserved would
 * disturb the ones after it.
 */
#include "sync_frame.h"

#include <gtest/gtest.h>

#include <thread>

#include "stream_pair.h"
#include "utf8_oracle.h"

namespace quarvel::sync {
namespace {

using namespace std::chrono_literals;
using testing::frame_head;
using testing::stream_pair;
using testing::write_bytes;

const FramePace kQuick{2s};

// Folds a read into one string, "ok" or the error text, so that a test can compare it in one line.
// The frame itself is dropped on return.
std::string read_error(TcpStream& stream, FrameLimit limit = FrameLimit::server,
                       FramePace pace = kQuick) {
  auto frame = read_sync_frame(stream, limit, pace);
  return frame.ok() ? "ok" : frame.error().text;
}

TEST(SyncFrame, WrittenFrameReadsBackWithHeaderAndPayload) {
  auto [a, b] = stream_pair();
  const std::string header = R"({"t":"transfer","name":"x"})";
  const std::vector<std::uint8_t> payload = {1, 2, 3, 0, 255};
  std::thread writer([&] { write_sync_frame(a, as_bytes(header), payload, kQuick); });
  auto frame = read_sync_frame(b, FrameLimit::server, kQuick);
  writer.join();
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(std::string(frame.value().header.begin(), frame.value().header.end()), header);
  EXPECT_EQ(frame.value().payload, payload);
  // The frame is still alive here, yet the count is zero: the reservation covers a payload only
  // while it is being read, not while the caller holds it.
  EXPECT_EQ(in_flight_payload_bytes().load(), 0u);
}

TEST(SyncFrame, HeaderLengthLimitIsExact) {
  {
    auto [a, b] = stream_pair();
    // 262'144 is 256 KiB, the largest header accepted. Spaces are no JSON, but that affects only
    // the payload limit, and the payload is empty.
    const std::string header(262'144, ' ');
    std::thread writer([&] { write_sync_frame(a, as_bytes(header), {}, kQuick); });
    EXPECT_EQ(read_error(b), "ok");
    writer.join();
  }
  {
    auto [a, b] = stream_pair();
    // The head claims one byte more than the limit and no header follows, so the error must come
    // from the length field alone.
    write_bytes(a, frame_head("", 0, 262'145));
    EXPECT_EQ(read_error(b), "Kopf zu groß");
  }
}

TEST(SyncFrame, PayloadLimitDependsOnHeaderAndIsCheckedBeforeThePayload) {
  struct Case {
    std::string header;
    std::uint64_t length;
    FrameLimit limit;
    bool refused;
  };
  // 536'870'913 is 512 MiB plus one and 65'537 is 64 KiB plus one. Only a server reading one of
  // the three bulk kinds grants the large limit; other kinds, an empty or broken header and a "t"
  // that is no string get the small one, and so does a transfer read with the client limit.
  const Case cases[] = {
      {R"({"t":"transfer"})", 536'870'913, FrameLimit::server, true},
      {R"({"t":"live-scene"})", 536'870'913, FrameLimit::server, true},
      {R"({"t":"live-change"})", 536'870'913, FrameLimit::server, true},
      {R"({"t":"live-view"})", 65'537, FrameLimit::server, true},
      {"", 65'537, FrameLimit::server, true},
      {"not json", 65'537, FrameLimit::server, true},
      {R"({"t":7})", 65'537, FrameLimit::server, true},
      {R"({"t":"transfer"})", 65'537, FrameLimit::client, true},
      // Within the limit the reader waits for the payload, which never comes here.
      {R"({"t":"transfer"})", 536'870'912, FrameLimit::server, false},
      {"", 65'536, FrameLimit::server, false},
  };
  for (const auto& c : cases) {
    auto [a, b] = stream_pair();
    // The two accepted cases end through these short time-outs, since their payload never comes.
    b.set_timeouts(300ms, 300ms);
    write_bytes(a, frame_head(c.header, c.length));
    const auto error = read_error(b, c.limit, FramePace{300ms});
    // A case that is not refused still fails to read, but with another text, so only this one
    // message is compared.
    EXPECT_EQ(error == "Nutzlast zu groß", c.refused)
        << c.header << " " << c.length << ": " << error;
  }
  EXPECT_EQ(in_flight_payload_bytes().load(), 0u);
}

TEST(SyncFrame, WrongMagicAndEarlyEndAreErrors) {
  {
    auto [a, b] = stream_pair();
    write_bytes(a, {'H', 'T', 'T', 'P', 0, 0, 0, 0});
    EXPECT_EQ(read_error(b), "kein Quarvel");
  }
  {
    auto [a, b] = stream_pair();
    auto head = frame_head(R"({"t":"transfer"})", 10);
    // One of ten announced bytes is sent before the close, so the stream ends inside the payload
    // and not between two frames.
    head.push_back(1);
    write_bytes(a, head);
    a.socket().close();
    auto frame = read_sync_frame(b, FrameLimit::server, kQuick);
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error().kind, IoErrorKind::unexpected_eof);
  }
}

TEST(SyncFrame, BudgetHoldsWhatArrivedNotWhatWasAnnounced) {
  // Two peers announce 512 MiB each and send 256 KiB: they hold about what they sent, and a real
  // transfer behind them goes through. Before, the announcements alone took the whole budget.
  const std::uint64_t announced = 512ull << 20;
  auto [a1, b1] = stream_pair();
  auto [a2, b2] = stream_pair();
  // The 30 s allowance keeps both readers waiting, and their reservations in place, until the test
  // closes the sending ends.
  std::thread r1([&] { read_error(b1, FrameLimit::server, FramePace{30s}); });
  std::thread r2([&] { read_error(b2, FrameLimit::server, FramePace{30s}); });
  const std::vector<std::uint8_t> some(256 << 10, 1);
  for (auto* a : {&a1, &a2}) {
    write_bytes(*a, frame_head(R"({"t":"transfer"})", announced));
    write_bytes(*a, some);
  }
  std::this_thread::sleep_for(200ms);
  // 2 MiB for each peer leaves room for reserving in steps larger than the 256 KiB received, and
  // is still far below the 1 GiB announced together.
  EXPECT_LE(in_flight_payload_bytes().load(), 2 * (2ull << 20));

  auto [a3, b3] = stream_pair();
  const std::vector<std::uint8_t> payload(8 << 20, 7);
  std::thread writer([&] {
    write_sync_frame(a3, as_bytes(std::string("{\"t\":\"transfer\"}")), payload, kQuick);
  });
  auto frame = read_sync_frame(b3, FrameLimit::server, kQuick);
  writer.join();
  ASSERT_TRUE(frame.ok()) << frame.error().text;
  EXPECT_EQ(frame.value().payload.size(), payload.size());

  // With the budget spent elsewhere, the next megabyte to arrive is refused.
  const std::uint64_t rest = kPayloadBudget - in_flight_payload_bytes().load();
  // Leaves one megabyte of the budget free, so the 8 MiB transfer below can start but cannot
  // finish.
  ASSERT_FALSE(reserve_payload_budget(rest - (1 << 20)).has_value());
  auto [a4, b4] = stream_pair();
  std::thread writer4([&] {
    write_sync_frame(a4, as_bytes(std::string("{\"t\":\"transfer\"}")), payload, kQuick);
  });
  EXPECT_EQ(read_error(b4), "zu viel auf einmal");
  // The reader has given up with most of the payload unsent. Shutting the socket down makes a
  // blocked write fail now, so the join does not have to wait for the writer's deadline.
  a4.socket().shutdown_both();
  writer4.join();
  // Must give back exactly what was reserved by hand above, or the final check for zero fails.
  release_payload_budget(rest - (1 << 20));
  // The end of the stream releases the two waiting readers; without it the joins would last until
  // their allowance runs out.
  a1.socket().close();
  a2.socket().close();
  r1.join();
  r2.join();
  EXPECT_EQ(in_flight_payload_bytes().load(), 0u);
}

TEST(SyncFrame, APeerBelowTheMinimumPaceIsCutOffWhateverItAnnounced) {
  // A megabyte at once, then a byte every 200 ms: under a 1 s read time-out, but far below the
  // pace. Before, the announced 512 MiB moved the deadline 2 h 17 min out.
  auto [a, b] = stream_pair();
  b.set_timeouts(1s, 1s);
  std::atomic<bool> done{false};
  std::thread trickler([&] {
    write_bytes(a, frame_head(R"({"t":"transfer"})", 512ull << 20));
    write_bytes(a, std::vector<std::uint8_t>(1 << 20, 1));
    // Bounded to 100 rounds, about 20 s, so the thread ends even if the read never returns.
    for (int i = 0; i < 100 && !done; ++i) {
      const std::uint8_t byte = 0;
      a.write_all(&byte, 1, kNoDeadline);
      std::this_thread::sleep_for(200ms);
    }
  });
  const auto start = Clock::now();
  // At 4 MiB/s the megabyte that arrived is worth 0.25 s on top of the 1 s allowance, so the cut
  // is due after roughly 1.25 s. Counting the announced 512 MiB instead would give 128 s.
  auto frame = read_sync_frame(b, FrameLimit::server, FramePace{1s, 4ull << 20});
  const auto took = Clock::now() - start;
  done = true;
  trickler.join();
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error().kind, IoErrorKind::timed_out);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(in_flight_payload_bytes().load(), 0u);
}

TEST(SyncFrame, ATransferThatKeepsThePaceMayTakeLongerThanItsAllowance) {
  // 2 MiB in 64 KiB pieces every 20 ms take about 0.7 s, more than the 300 ms allowance, at
  // three times the minimum pace of 1 MiB/s.
  auto [a, b] = stream_pair();
  std::thread sender([&] {
    write_bytes(a, frame_head(R"({"t":"transfer"})", 2 << 20));
    const std::vector<std::uint8_t> piece(64 << 10, 3);
    for (int i = 0; i < 32; ++i) {
      write_bytes(a, piece);
      std::this_thread::sleep_for(20ms);
    }
  });
  // Each 64 KiB piece is worth 62.5 ms at 1 MiB/s but takes about 20 ms to come, so the deadline
  // moves ahead faster than the clock.
  auto frame = read_sync_frame(b, FrameLimit::server, FramePace{300ms, 1 << 20});
  sender.join();
  ASSERT_TRUE(frame.ok()) << frame.error().text;
  EXPECT_EQ(frame.value().payload.size(), 2u << 20);
}

TEST(SyncFrame, TricklingPeerIsCutOffByTheFrameDeadline) {
  // One byte every 100 ms never trips a 1 s read time-out, but the whole frame must arrive
  // within its allowance.
  auto [a, b] = stream_pair();
  b.set_timeouts(1s, 1s);
  std::atomic<bool> done{false};
  std::thread trickler([&] {
    const auto head = frame_head(R"({"t":"transfer"})", 100);
    for (std::size_t i = 0; i < head.size() + 100 && !done; ++i) {
      // Sends the head first, then zeros as payload. At one byte per 100 ms only about five bytes
      // fit into the 500 ms allowance, so the cut already falls in the fixed fields before the
      // header.
      const std::uint8_t byte = i < head.size() ? head[i] : 0;
      a.write_all(&byte, 1, kNoDeadline);
      std::this_thread::sleep_for(100ms);
    }
  });
  const auto start = Clock::now();
  auto frame = read_sync_frame(b, FrameLimit::server, FramePace{500ms});
  const auto took = Clock::now() - start;
  done = true;
  trickler.join();
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error().kind, IoErrorKind::timed_out);
  // The bound is the 500 ms allowance plus one full read time-out of 1 s.
  EXPECT_LT(took, 1500ms);
}

TEST(SyncFrame, WriteToAPeerThatStopsReadingEndsAtTheDeadline) {
  auto [a, b] = stream_pair();
  // The socket time-out lies above the 2 s bound checked below, so only the frame deadline can end
  // the write in time.
  a.set_timeouts(5s, 5s);
  // 32 MiB is meant to exceed what the socket buffers take in; nobody reads from b, so the write
  // has to block.
  const std::vector<std::uint8_t> payload(32 << 20, 7);
  const auto start = Clock::now();
  // At a pace of 1 TiB/s the whole payload is worth about 0.03 ms, which leaves the 300 ms
  // allowance as the deadline.
  const auto error =
      write_sync_frame(a, as_bytes(std::string("{}")), payload, FramePace{300ms, 1ull << 40});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, IoErrorKind::timed_out);
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(SyncFrame, DeeplyNestedHeaderCountsAsNotJson) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_FALSE(parse_header_json(as_bytes(deep)).has_value());
  // A header that does not parse gets the small limit, the same as one without a known kind.
  EXPECT_EQ(payload_limit_for_header(as_bytes(deep)), kSmallPayloadLimit);
  // Brackets inside a JSON string are text and not nesting, so this stays a valid transfer header
  // with the large limit.
  const std::string nested_string = R"({"t":"transfer","name":"[[[[[[[[[[[[[[[[[[[[[["})";
  EXPECT_EQ(payload_limit_for_header(as_bytes(nested_string)), kLargePayloadLimit);
  // 64 levels must still parse, which keeps the nesting limit from being set too low.
  const std::string within = std::string(64, '[') + std::string(64, ']');
  EXPECT_TRUE(parse_header_json(as_bytes(within)).has_value());
}

TEST(SyncFrame, LossyTextReplacesBrokenUtf8) {
  struct Case {
    std::string in, out;
  };
  // The literals around "b" are split because a hex escape would take the b as a further digit. A
  // cut-off but so far valid sequence, E2 82, becomes one replacement character. In the surrogate
  // ED A0 80 the second byte may not follow ED, so each of the three bytes is replaced on its own.
  const Case cases[] = {
      {"ok", "ok"},
      {"B\xC3\xBCro", "B\xC3\xBCro"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(as_bytes(c.in)), c.out);

  // The oracle is a second implementation, compared on sequences around the boundaries of the
  // encoding; the first mismatch ends the test and prints its bytes.
  const quarvel::testing::Utf8Oracle oracle;
  for (const auto& bytes : quarvel::testing::utf8_boundary_sequences()) {
    ASSERT_EQ(utf8_lossy(as_bytes(bytes)), oracle.lossy(bytes)) << ::testing::PrintToString(bytes);
  }
}

TEST(SyncFrame, TransfersAndLiveScenesAndChangesCarryPayloadsPastTheSmallLimit) {
  // One byte past the small limit is enough to show that the header kind raised it.
  const std::vector<std::uint8_t> payload(kSmallPayloadLimit + 1, 9);
  for (const std::string kind : {"transfer", "live-scene", "live-change"}) {
    auto [a, b] = stream_pair();
    const std::string header = R"({"t":")" + kind + R"("})";
    std::thread writer([&] { write_sync_frame(a, as_bytes(header), payload, kQuick); });
    auto frame = read_sync_frame(b, FrameLimit::server, kQuick);
    writer.join();
    ASSERT_TRUE(frame.ok()) << kind << ": " << frame.error().text;
    EXPECT_EQ(frame.value().payload.size(), payload.size()) << kind;
  }
}

}  // namespace
}  // namespace quarvel::sync
