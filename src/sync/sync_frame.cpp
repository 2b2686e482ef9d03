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

// The deadline of one frame: an allowance, and for every byte that has come through the time it
// needs at the minimum pace, but never more than one allowance ahead of now. A peer that keeps
// the pace never meets it; one that falls behind (a trickle of a byte every few seconds, a stall
// longer than the allowance) meets it within about one allowance, whatever length it announced.
class FrameClock {
 public:
  explicit FrameClock(FramePace pace) : pace_(pace), deadline_(Clock::now() + pace.allowance) {}
  void passed(std::uint64_t bytes) {
    const auto seconds =
        static_cast<double>(bytes) / static_cast<double>(pace_.min_bytes_per_second);
    deadline_ = std::min(deadline_ + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(seconds)),
                         Clock::now() + pace_.allowance);
  }
  Deadline deadline() const { return deadline_; }

 private:
  FramePace pace_;
  Deadline deadline_;
};

// The share of the in-flight budget that a payload being read holds: it grows a step ahead of
// the bytes that arrive, not by what the peer announced, and is given back at the end.
class BudgetReservation {
 public:
  BudgetReservation() = default;
  ~BudgetReservation() { release_payload_budget(bytes_); }
  BudgetReservation(const BudgetReservation&) = delete;
  BudgetReservation& operator=(const BudgetReservation&) = delete;

  // Makes sure `total` bytes are reserved.
  IoStatus cover(std::uint64_t total) {
    if (total <= bytes_) return std::nullopt;
    if (auto error = reserve_payload_budget(total - bytes_)) return error;
    bytes_ = total;
    return std::nullopt;
  }

 private:
  std::uint64_t bytes_ = 0;
};

// Reads exactly `size` bytes in pieces, each piece moving the frame's deadline.
IoStatus read_paced(TcpStream& stream, std::uint8_t* data, std::size_t size, FrameClock& clock) {
  std::size_t done = 0;
  while (done < size) {
    auto got = stream.read_some(data + done, size - done, clock.deadline());
    if (!got.ok()) return got.error();
    if (got.value() == 0) return unexpected_end_error();
    done += got.value();
    clock.passed(got.value());
  }
  return std::nullopt;
}

IoStatus write_paced(TcpStream& stream, const std::uint8_t* data, std::size_t size,
                     FrameClock& clock) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(kReadChunk, size - done);
    if (auto error = stream.write_all(data + done, piece, clock.deadline())) return error;
    done += piece;
    clock.passed(piece);
  }
  return std::nullopt;
}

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
      // A live change can be as large as the scene it stands for (a paste of thousands of records).
      if (type == "live-scene" || type == "live-change" || type == "transfer") {
        return kLargePayloadLimit;
      }
    }
  }
  return kSmallPayloadLimit;
}

IoResult<SyncFrame> read_sync_frame(TcpStream& stream, FrameLimit limit, FramePace pace) {
  FrameClock clock(pace);
  std::uint8_t word[8];
  if (auto error = read_paced(stream, word, 4, clock)) return *error;
  if (std::memcmp(word, kMagic, 4) != 0) return not_our_peer_error();
  if (auto error = read_paced(stream, word, 4, clock)) return *error;
  const auto header_length = static_cast<std::uint32_t>(get_be(word, 4));
  if (header_length > kMaxHeaderLength) return invalid_data_error("Kopf zu groß");

  SyncFrame frame;
  frame.header.assign(header_length, 0);
  if (auto error = read_paced(stream, frame.header.data(), header_length, clock)) return *error;
  if (auto error = read_paced(stream, word, 8, clock)) return *error;
  const std::uint64_t payload_length = get_be(word, 8);
  const std::uint64_t largest =
      limit == FrameLimit::server ? payload_limit_for_header(frame.header) : kSmallPayloadLimit;
  if (payload_length > largest) return invalid_data_error("Nutzlast zu groß");

  // Grows with what arrives, so a peer that announces much and sends little costs little, of
  // memory and of the budget.
  BudgetReservation reservation;
  while (frame.payload.size() < payload_length) {
    const std::size_t done = frame.payload.size();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, payload_length - done));
    if (auto error = reservation.cover(done + want)) return *error;
    frame.payload.resize(done + want);
    auto got = stream.read_some(frame.payload.data() + done, want, clock.deadline());
    if (!got.ok()) return got.error();
    if (got.value() == 0) return unexpected_end_error();
    frame.payload.resize(done + got.value());
    clock.passed(got.value());
  }
  return frame;
}

IoStatus write_sync_frame(TcpStream& stream, std::span<const std::uint8_t> header,
                          std::span<const std::uint8_t> payload, FramePace pace) {
  FrameClock clock(pace);
  std::vector<std::uint8_t> head(16 + header.size());
  std::memcpy(head.data(), kMagic, 4);
  put_be(head.data() + 4, header.size(), 4);
  if (!header.empty()) std::memcpy(head.data() + 8, header.data(), header.size());
  put_be(head.data() + 8 + header.size(), payload.size(), 8);
  if (auto error = write_paced(stream, head.data(), head.size(), clock)) return *error;
  return write_paced(stream, payload.data(), payload.size(), clock);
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
