// The kernel's frame decoder, fed the input in pieces of the sizes its first byte chooses. Every
// frame it yields must encode back to exactly the bytes it was read from; anything else must end
// in FrameError, never in a crash, a huge allocation or a wait for bytes beyond the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/frame.h"

using quarvel::kernel::encodeFrame;
using quarvel::kernel::Frame;
using quarvel::kernel::FrameDecoder;
using quarvel::kernel::FrameError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  FrameDecoder decoder;
  std::string consumed;  // the bytes of the frames yielded so far, re-encoded
  try {
    for (std::size_t at = 0; at < length; at += piece) {
      const std::size_t n = std::min(piece, length - at);
      decoder.feed(bytes + at, n);
      while (auto frame = decoder.next()) consumed += encodeFrame(*frame);
    }
  } catch (const FrameError&) {
    return 0;
  }
  if (consumed != std::string(bytes, consumed.size())) std::abort();
  return 0;
}
