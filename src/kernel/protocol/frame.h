#pragma once
// The frame of one message on the kernel's pipes (see client/kernel_client.h for the layout).
// Shared by the kernel process and its client so both ends agree byte for byte.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarvel::kernel {

struct Frame {
  std::string json;
  std::vector<std::string> blocks;
  std::uint64_t counter = 0;  // kernel → host: the kernel's handle counter after this message
};

// Raised for bytes that are not a frame (wrong magic, absurd sizes): the stream is unusable.
struct FrameError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kFrameFixedHeader = 20;
// Upper bound for one JSON text, one block, and all of them together in one frame; a frame that
// declares more is taken as a broken stream at once.
inline constexpr std::uint64_t kFramePartLimit = std::uint64_t{1} << 31;
inline constexpr std::uint64_t kFrameBlockLimit = std::uint64_t{1} << 20;

std::string encodeFrame(const Frame& frame);

// Collects bytes as they arrive and yields whole frames.
class FrameDecoder {
 public:
  void feed(const char* data, std::size_t size);
  // The next complete frame, or nothing while bytes are missing. Throws FrameError.
  std::optional<Frame> next();
  // True when bytes of an unfinished frame are buffered.
  bool midFrame() const { return buffer_.size() > consumed_; }

 private:
  std::string buffer_;
  std::size_t consumed_ = 0;
};

// Blocking helpers on file descriptors (the kernel's side). readFrame keeps bytes read past
// the frame in `decoder` for the next call; it returns nothing on a clean end of input
// between frames and throws FrameError on a cut-off frame. Before it sleeps in read() it
// watches the descriptor for input for up to `watchFirst` (why: watchBriefly in frame.cpp).
std::optional<Frame> readFrame(int fd, FrameDecoder& decoder,
                               std::chrono::microseconds watchFirst = {});
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace quarvel::kernel
