#include "upload_store.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <string>
#include <variant>

namespace {

using quarvel::UploadStore;
using namespace std::chrono_literals;

const char* const kUnknown = "Die Datenübergabe ist unbekannt, abgelaufen oder schon verwendet.";

// Bytes that show a swapped, lost or repeated part: every position holds a different run.
QByteArray sampleBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  std::uint32_t state = 2463534242u;
  for (qsizetype i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<char>(state & 0xff);
  }
  return bytes;
}

// The page's parts: Base64 of `part_bytes` bytes each (a multiple of 3), the last one shorter.
std::vector<QString> partsOf(const QByteArray& bytes, qsizetype part_bytes) {
  std::vector<QString> parts;
  for (qsizetype at = 0; at < bytes.size(); at += part_bytes)
    parts.push_back(QString::fromLatin1(bytes.mid(at, part_bytes).toBase64()));
  return parts;
}

std::string tokenOf(std::variant<std::string, UploadStore::Refusal> begun) {
  if (auto* refusal = std::get_if<UploadStore::Refusal>(&begun)) {
    ADD_FAILURE() << refusal->text;
    return {};
  }
  return std::get<std::string>(begun);
}

std::string refusalOf(const auto& outcome) {
  if (const auto* refusal = std::get_if<UploadStore::Refusal>(&outcome)) return refusal->text;
  return "(kein Fehler)";
}

struct ManualClock {
  std::chrono::steady_clock::time_point now{};
  UploadStore::Clock clock() {
    return [this] { return now; };
  }
};

TEST(UploadStore, GathersPartsInOrderIntoTheExactBytes) {
  // Sizes around the part boundary: empty, one short part, exact parts, a last part of 1 and 2.
  for (const qsizetype size : {0, 1, 299, 300, 301, 302, 3000, 3001}) {
    UploadStore store;
    const QByteArray bytes = sampleBytes(size);
    const std::string token = tokenOf(store.begin(static_cast<std::uint64_t>(size)));
    const auto parts = partsOf(bytes, 300);
    for (std::size_t i = 0; i < parts.size(); ++i)
      ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(token, i, parts[i]))) << size;
    auto taken = store.take(token);
    ASSERT_TRUE(std::holds_alternative<std::string>(taken)) << refusalOf(taken);
    EXPECT_EQ(QByteArray::fromStdString(std::get<std::string>(taken)), bytes) << size;
    // One time only.
    EXPECT_EQ(refusalOf(store.take(token)), kUnknown);
    EXPECT_EQ(store.heldBytes(), 0u);
  }
}

TEST(UploadStore, TokensAreRandomAndUnknownOnesRefused) {
  UploadStore store;
  const std::string first = tokenOf(store.begin(3));
  const std::string second = tokenOf(store.begin(3));
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(refusalOf(store.add("0123456789abcdef0123456789abcdef", 0, "AAAA")), kUnknown);
  EXPECT_EQ(refusalOf(store.add("", 0, "AAAA")), kUnknown);
  EXPECT_EQ(refusalOf(store.take("")), kUnknown);
  // Each upload keeps its own bytes.
  ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(second, 0, "AQID")));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(first, 0, "BAUG")));
  EXPECT_EQ(std::get<std::string>(store.take(first)), std::string("\x04\x05\x06"));
  EXPECT_EQ(std::get<std::string>(store.take(second)), std::string("\x01\x02\x03"));
}

// Every faulty upload is refused with its own text and dropped at once: nothing of it can be
// taken afterwards, and its bytes are let go.
TEST(UploadStore, AFaultyUploadIsRefusedAndDropped) {
  const QByteArray bytes = sampleBytes(900);
  const auto parts = partsOf(bytes, 300);  // three parts of 400 characters
  struct Case {
    const char* what;
    std::uint64_t announced;
    std::vector<std::pair<std::uint64_t, QString>> sent;  // the last one is refused
    std::string text;
  };
  const Case cases[] = {
      {"a part skipped",
       900,
       {{0, parts[0]}, {2, parts[2]}},
       "Die Datenübergabe kam durcheinander an: Teil 3 statt Teil 2."},
      {"a part repeated",
       900,
       {{0, parts[0]}, {0, parts[0]}},
       "Die Datenübergabe kam durcheinander an: Teil 1 statt Teil 2."},
      {"more than announced",
       600,
       {{0, parts[0]}, {1, parts[1]}, {2, parts[2]}},
       "Die Datenübergabe ist länger als angekündigt."},
      {"a part after a short one",
       900,
       {{0, "AAE="}, {1, parts[1]}},
       "Die Datenübergabe ist länger als angekündigt."},
      {"not Base64", 900, {{0, parts[0]}, {1, "AA*A"}}, "Ungültige Daten"},
      {"Base64 cut short", 900, {{0, parts[0]}, {1, "AAA"}}, "Ungültige Daten"},
  };
  for (const auto& c : cases) {
    UploadStore store;
    const std::string token = tokenOf(store.begin(c.announced));
    for (std::size_t i = 0; i + 1 < c.sent.size(); ++i)
      ASSERT_TRUE(std::holds_alternative<std::monostate>(
          store.add(token, c.sent[i].first, c.sent[i].second)))
          << c.what;
    EXPECT_EQ(refusalOf(store.add(token, c.sent.back().first, c.sent.back().second)), c.text)
        << c.what;
    EXPECT_EQ(store.heldBytes(), 0u) << c.what;
    EXPECT_EQ(refusalOf(store.take(token)), kUnknown) << c.what;
  }
}

TEST(UploadStore, AnIncompleteUploadIsNeverHandedOn) {
  UploadStore store;
  const auto parts = partsOf(sampleBytes(900), 300);
  const std::string token = tokenOf(store.begin(900));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(token, 0, parts[0])));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(token, 1, parts[1])));
  EXPECT_EQ(refusalOf(store.take(token)),
            "Die Datenübergabe ist unvollständig: 600 von 900 Bytes.");
  // The refused take used the token up as well: the last part cannot complete it now.
  EXPECT_EQ(refusalOf(store.add(token, 2, parts[2])), kUnknown);
  EXPECT_EQ(store.heldBytes(), 0u);
}

TEST(UploadStore, OpenUploadsTogetherStayWithinTheLimit) {
  const std::string tooBig =
      "Die Daten sind zu groß für die Übergabe an die Desktop-Anwendung (höchstens 1 MB auf "
      "einmal).";
  UploadStore store(1u << 20);
  EXPECT_EQ(refusalOf(store.begin((1u << 20) + 1)), tooBig);
  EXPECT_EQ(refusalOf(store.begin(UINT64_MAX)), tooBig);
  const std::string first = tokenOf(store.begin(600'000));
  EXPECT_EQ(refusalOf(store.begin(500'000)), tooBig);
  const std::string second = tokenOf(store.begin((1u << 20) - 600'000));
  EXPECT_EQ(refusalOf(store.begin(1)), tooBig);
  // Taking an upload (here a refused, incomplete one) frees its share.
  EXPECT_EQ(refusalOf(store.take(first)),
            "Die Datenübergabe ist unvollständig: 0 von 600000 Bytes.");
  EXPECT_FALSE(tokenOf(store.begin(600'000)).empty());
  EXPECT_EQ(store.heldBytes(), 0u);
  (void)second;
}

TEST(UploadStore, AnAbandonedUploadExpiresWhileALiveOneDoesNot) {
  ManualClock time;
  UploadStore store(UploadStore::kHeldLimit, 2min, time.clock());
  const auto parts = partsOf(sampleBytes(1200), 300);
  const std::string abandoned = tokenOf(store.begin(1200));
  const std::string live = tokenOf(store.begin(1200));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(abandoned, 0, parts[0])));
  // The live upload gets a part every 90 s and so outlasts the lifetime several times over.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    time.now += 90s;
    ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(live, i, parts[i]))) << i;
  }
  EXPECT_EQ(store.heldBytes(), 1200u);  // the abandoned one's bytes are gone
  EXPECT_EQ(refusalOf(store.add(abandoned, 1, parts[1])), kUnknown);
  EXPECT_TRUE(std::holds_alternative<std::string>(store.take(live)));
  // An upload that stays idle past the lifetime is let go by the host's periodic sweep, with no
  // other upload coming along, and cannot be taken afterwards.
  const std::string idle = tokenOf(store.begin(3));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(idle, 0, "AQID")));
  time.now += 2min;
  store.expire();
  EXPECT_EQ(store.heldBytes(), 3u);  // not yet past the lifetime
  time.now += 1s;
  store.expire();
  EXPECT_EQ(store.heldBytes(), 0u);
  EXPECT_EQ(refusalOf(store.take(idle)), kUnknown);
  // Clearing (the page was reloaded) drops everything at once.
  const std::string open = tokenOf(store.begin(3));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(store.add(open, 0, "AQID")));
  store.clear();
  EXPECT_EQ(store.heldBytes(), 0u);
  EXPECT_EQ(refusalOf(store.take(open)), kUnknown);
}

}  // namespace
