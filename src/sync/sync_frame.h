#pragma once
// The TCP unit of the sync protocol: "QRVL", u32 header length, JSON header, u64 payload length,
// payload; integers big-endian. Readers check the limits before they read what a length
// announces, and the bytes being read by all connections together stay within one budget.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io_error.h"
#include "socket.h"

namespace quarvel::sync {

constexpr std::uint32_t kMaxHeaderLength = 262'144;
// "transfer", "live-scene" and "live-change"
constexpr std::uint64_t kLargePayloadLimit = 536'870'912;
constexpr std::uint64_t kSmallPayloadLimit = 65'536;     // everything else, and every reply
constexpr std::uint64_t kPayloadBudget = 1'073'741'824;  // all frames being read at once
// Deeper headers are treated as not JSON: a real header nests three levels, and unbounded
// nesting would exhaust the stack of whoever walks the value later.
constexpr int kMaxHeaderDepth = 64;

struct SyncFrame {
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> payload;
};

// Which payload limit a reader applies.
enum class FrameLimit { server, client };

// How fast a frame must come through once its first byte is awaited: within `allowance`, plus
// for every byte that passed the time it needs at a rate no working network falls below, with
// never more than one allowance in hand. What a peer announces earns it no time. The per-read
// time-outs of the stream still apply on top.
struct FramePace {
  std::chrono::milliseconds allowance;
  std::uint64_t min_bytes_per_second = 64 * 1024;
};

IoResult<SyncFrame> read_sync_frame(TcpStream& stream, FrameLimit limit, FramePace pace);
IoStatus write_sync_frame(TcpStream& stream, std::span<const std::uint8_t> header,
                          std::span<const std::uint8_t> payload, FramePace pace);

std::uint64_t payload_limit_for_header(std::span<const std::uint8_t> header);

// The header as a JSON value, or none when it is not JSON (or nested too deeply).
std::optional<nlohmann::json> parse_header_json(std::span<const std::uint8_t> header);
// Bytes read as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

std::atomic<std::uint64_t>& in_flight_payload_bytes();
IoStatus reserve_payload_budget(std::uint64_t bytes);
void release_payload_budget(std::uint64_t bytes);

inline std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quarvel::sync
