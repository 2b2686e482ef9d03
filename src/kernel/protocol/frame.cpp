#include "frame.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarvel::kernel {
namespace {

constexpr char kMagic[4] = {'Q', 'K', 'F', '1'};

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void putU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
std::uint64_t getLE(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

}  // namespace

std::string encodeFrame(const Frame& frame) {
  if (frame.json.size() >= kFramePartLimit) throw FrameError("JSON text too large for a frame");
  std::string out;
  if (frame.blocks.size() > kFrameBlockLimit) throw FrameError("too many blocks for a frame");
  const std::size_t header = kFrameFixedHeader + 4 * frame.blocks.size();
  std::size_t total = header + frame.json.size();
  for (const auto& b : frame.blocks) {
    if (b.size() >= kFramePartLimit) throw FrameError("binary block too large for a frame");
    total += b.size();
  }
  if (total - header >= kFramePartLimit) throw FrameError("message too large for a frame");
  out.reserve(total);
  out.append(kMagic, 4);
  putU32(out, static_cast<std::uint32_t>(frame.json.size()));
  putU32(out, static_cast<std::uint32_t>(frame.blocks.size()));
  putU64(out, frame.counter);
  for (const auto& b : frame.blocks) putU32(out, static_cast<std::uint32_t>(b.size()));
  out += frame.json;
  for (const auto& b : frame.blocks) out += b;
  return out;
}

void FrameDecoder::feed(const char* data, std::size_t size) {
  // Drop what earlier frames used before growing, so the buffer stays one frame long.
  if (consumed_ > 0 && consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  } else if (consumed_ > (std::size_t{1} << 20)) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  buffer_.append(data, size);
}

std::optional<Frame> FrameDecoder::next() {
  const std::size_t avail = buffer_.size() - consumed_;
  if (avail < kFrameFixedHeader) return std::nullopt;
  const char* p = buffer_.data() + consumed_;
  if (std::memcmp(p, kMagic, 4) != 0) throw FrameError("not a kernel frame (bad magic)");
  // Every declared length is checked as soon as it is known, before any byte it announces is
  // awaited: a frame over the limits is a broken stream, not one to wait for.
  const std::uint64_t jsonLength = getLE(p + 4, 4);
  if (jsonLength >= kFramePartLimit) throw FrameError("JSON text of a frame over the limit");
  const std::uint64_t blockCount = getLE(p + 8, 4);
  if (blockCount > kFrameBlockLimit) throw FrameError("absurd block count in frame");
  const std::size_t header = kFrameFixedHeader + 4 * blockCount;
  if (avail < header) return std::nullopt;
  std::uint64_t total = header + jsonLength;
  std::vector<std::uint64_t> lengths(blockCount);
  for (std::uint64_t i = 0; i < blockCount; ++i) {
    lengths[i] = getLE(p + kFrameFixedHeader + 4 * i, 4);
    if (lengths[i] >= kFramePartLimit) throw FrameError("binary block of a frame over the limit");
    total += lengths[i];
  }
  if (total - header >= kFramePartLimit) throw FrameError("frame over the limit");
  if (avail < total) return std::nullopt;
  Frame frame;
  frame.counter = getLE(p + 12, 8);
  const char* q = p + header;
  frame.json.assign(q, jsonLength);
  q += jsonLength;
  frame.blocks.reserve(blockCount);
  for (auto len : lengths) {
    frame.blocks.emplace_back(q, len);
    q += len;
  }
  consumed_ += total;
  return frame;
}

namespace {

// Watches `fd` without sleeping until it has input or `span` has passed. A process that sleeps
// in read() is woken only after its input arrives, and on a virtual machine that wake-up takes
// 0.1–0.4 ms: a client that sends its next request as soon as the last reply is in (a hundred
// shapes made one after another) paid it on every request. Watching for a moment after each
// reply catches such a request awake; an idle process still sleeps after `span`.
void watchBriefly(int fd, std::chrono::microseconds span) {
  if (span.count() <= 0) return;
  const auto until = std::chrono::steady_clock::now() + span;
  pollfd watched{fd, POLLIN, 0};
  while (::poll(&watched, 1, 0) == 0 && std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

std::optional<Frame> readFrame(int fd, FrameDecoder& decoder,
                               std::chrono::microseconds watchFirst) {
  char chunk[1 << 16];
  for (;;) {
    if (auto frame = decoder.next()) return frame;
    watchBriefly(fd, watchFirst);
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (decoder.midFrame()) throw FrameError("input ended inside a frame");
      return std::nullopt;
    }
    decoder.feed(chunk, static_cast<std::size_t>(n));
  }
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quarvel::kernel
