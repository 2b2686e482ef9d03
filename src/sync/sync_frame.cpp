#include "sync_frame.h"

#include <algorithm>
#include <cstring>

#include "json_nesting.h"

namespace quarvel::sync {

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'R', 'V', 'L'};
constexpr std::size_t kReadChunk = 1 << 20;

void put_be(std::uint8_t* out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(value & 0xff);
    value >>= 8;
  }
}

std::uint64_t get_be(const std::uint8_t* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
  return value;
}

// The deadline of one frame, pushed back as its lengths become known.
class FrameClock {
 public:
  explicit FrameClock(FramePace pace) : pace_(pace), deadline_(Clock::now() + pace.allowance) {}
  void allow_bytes(std::uint64_t bytes) {
    const auto seconds =
        static_cast<double>(bytes) / static_cast<double>(pace_.min_bytes_per_second);
    deadline_ +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  Deadline deadline() const { return deadline_; }

 private:
  FramePace pace_;
  Deadline deadline_;
};

// Keeps a reservation of the in-flight budget for as long as a payload is being read.
class BudgetReservation {
 public:
  explicit BudgetReservation(std::uint64_t bytes) : bytes_(bytes) {}
  ~BudgetReservation() { release_payload_budget(bytes_); }
  BudgetReservation(const BudgetReservation&) = delete;
  BudgetReservation& operator=(const BudgetReservation&) = delete;

 private:
  std::uint64_t bytes_;
};

}  // namespace

std::atomic<std::uint64_t>& in_flight_payload_bytes() {
  // Never destroyed: threads that outlive the service's stop may still release into it at exit.
  static auto* counter = new std::atomic<std::uint64_t>(0);
  return *counter;
}

IoStatus reserve_payload_budget(std::uint64_t bytes) {
  auto& counter = in_flight_payload_bytes();
  const std::uint64_t sum = counter.fetch_add(bytes) + bytes;
  if (sum > kPayloadBudget) {
    counter.fetch_sub(bytes);
    return invalid_data_error("zu viel auf einmal");
  }
  return std::nullopt;
}

void release_payload_budget(std::uint64_t bytes) { in_flight_payload_bytes().fetch_sub(bytes); }

std::optional<nlohmann::json> parse_header_json(std::span<const std::uint8_t> header) {
  if (!jsonNestingWithin({reinterpret_cast<const char*>(header.data()), header.size()},
                         kMaxHeaderDepth)) {
    return std::nullopt;
  }
  auto value = nlohmann::json::parse(header.begin(), header.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::uint64_t payload_limit_for_header(std::span<const std::uint8_t> header) {
  const auto value = parse_header_json(header);
  if (value && value->is_object()) {
    const auto t = value->find("t");
    if (t != value->end() && t->is_string()) {
      const auto& type = t->get_ref<const std::string&>();
      if (type == "live-scene" || type == "transfer") return kLargePayloadLimit;
    }
  }
  return kSmallPayloadLimit;
}

IoResult<SyncFrame> read_sync_frame(TcpStream& stream, FrameLimit limit, FramePace pace) {
  FrameClock clock(pace);
  std::uint8_t word[8];
  if (auto error = stream.read_exact(word, 4, clock.deadline())) return *error;
  if (std::memcmp(word, kMagic, 4) != 0) return not_our_peer_error();
  if (auto error = stream.read_exact(word, 4, clock.deadline())) return *error;
  const auto header_length = static_cast<std::uint32_t>(get_be(word, 4));
  if (header_length > kMaxHeaderLength) return invalid_data_error("Kopf zu groß");
  clock.allow_bytes(header_length);

  SyncFrame frame;
  frame.header.assign(header_length, 0);
  if (auto error = stream.read_exact(frame.header.data(), header_length, clock.deadline())) {
    return *error;
  }
  if (auto error = stream.read_exact(word, 8, clock.deadline())) return *error;
  const std::uint64_t payload_length = get_be(word, 8);
  const std::uint64_t largest =
      limit == FrameLimit::server ? payload_limit_for_header(frame.header) : kSmallPayloadLimit;
  if (payload_length > largest) return invalid_data_error("Nutzlast zu groß");
  if (auto error = reserve_payload_budget(payload_length)) return *error;
  BudgetReservation reservation(payload_length);
  clock.allow_bytes(payload_length);

  // Grows with what arrives, so a peer that announces much and sends little costs little.
  while (frame.payload.size() < payload_length) {
    const std::size_t done = frame.payload.size();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, payload_length - done));
    frame.payload.resize(done + want);
    auto got = stream.read_some(frame.payload.data() + done, want, clock.deadline());
    if (!got.ok()) return got.error();
    if (got.value() == 0) return unexpected_end_error();
    frame.payload.resize(done + got.value());
  }
  return frame;
}

IoStatus write_sync_frame(TcpStream& stream, std::span<const std::uint8_t> header,
                          std::span<const std::uint8_t> payload, FramePace pace) {
  FrameClock clock(pace);
  clock.allow_bytes(16 + header.size() + payload.size());
  std::vector<std::uint8_t> head(16 + header.size());
  std::memcpy(head.data(), kMagic, 4);
  put_be(head.data() + 4, header.size(), 4);
  if (!header.empty()) std::memcpy(head.data() + 8, header.data(), header.size());
  put_be(head.data() + 8 + header.size(), payload.size(), 8);
  if (auto error = stream.write_all(head.data(), head.size(), clock.deadline())) return *error;
  return stream.write_all(payload.data(), payload.size(), clock.deadline());
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    std::size_t length = 0;
    std::uint32_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80)
      length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take the longest valid prefix; a broken sequence becomes one replacement character.
    std::size_t valid = 1;
    while (valid < length && i + valid < bytes.size()) {
      const std::uint8_t next = bytes[i + valid];
      const std::uint32_t lo = valid == 1 ? low : 0x80, hi = valid == 1 ? high : 0xBF;
      if (next < lo || next > hi) break;
      ++valid;
    }
    if (valid == length) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      out += kReplacement;
    }
    i += valid;
  }
  return out;
}

}  // namespace quarvel::sync
