// The frame on the kernel's pipes: round trip, split delivery and refusal of foreign bytes.

#include "protocol/frame.h"

#include <gtest/gtest.h>

#include "frame_head.h"

namespace quarvel::kernel {
namespace {

using testing::frameHead;

// Passes encoded frames and handwritten headers through the frame encoder and decoder. Bytes go in
// with `feed`, and `next` hands out a finished frame, returns nothing while one is incomplete, or
// throws FrameError. Since one feed may complete nothing, callers keep calling `next` until it is
// empty.
TEST(KernelFrame, RoundTripsJsonBlocksAndCounterEvenWhenBytesArriveOneByOne) {
  Frame frame;
  frame.json = R"({"id":1,"ok":true,"result":{"$bin":0,"type":"Float32Array"}})";
  // The explicit length keeps the zero bytes, the empty block must not vanish, and 70000 bytes
  // exceed what a 16-bit length can hold.
  frame.blocks = {std::string("\x00\x00\x80\x3f", 4), std::string(), std::string(70000, 'x')};
  // Needs more than 32 bits, so a shortened counter would show.
  frame.counter = 0x1234567890ull;
  const std::string bytes = encodeFrame(frame) + encodeFrame(Frame{"{}", {}, 7});
  FrameDecoder decoder;
  std::vector<Frame> got;
  for (char b : bytes) {
    decoder.feed(&b, 1);
    while (auto f = decoder.next()) got.push_back(std::move(*f));
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].json, frame.json);
  EXPECT_EQ(got[0].blocks, frame.blocks);
  EXPECT_EQ(got[0].counter, frame.counter);
  EXPECT_EQ(got[1].json, "{}");
  EXPECT_EQ(got[1].counter, 7u);
  EXPECT_FALSE(decoder.midFrame());
}

TEST(KernelFrame, ForeignBytesAreRefused) {
  FrameDecoder decoder;
  const std::string junk = "Sending all data to the printer....";
  decoder.feed(junk.data(), junk.size());
  EXPECT_THROW(decoder.next(), FrameError);
}

TEST(KernelFrame, DeclaredLengthsOverTheLimitAreRefusedBeforeTheirBytesArrive) {
  const std::uint32_t limit = static_cast<std::uint32_t>(kFramePartLimit);
  struct Case {
    const char* what;
    std::string head;
  };
  // Only headers are fed, so a refusal must come from the declared sizes alone. In the last case
  // each block is below the limit and only their sum exceeds it.
  const Case cases[] = {
      {"huge JSON text", frameHead(0xFFFFFFF0u, 0, {})},
      {"JSON text at the limit", frameHead(limit, 0, {})},
      {"absurd block count", frameHead(2, 0xFFFFFFFFu, {})},
      {"huge block", frameHead(2, 2, {16, 0xFFFFFFF0u})},
      {"parts together over the limit", frameHead(2, 2, {limit - 1, limit - 1})},
  };
  for (const auto& c : cases) {
    FrameDecoder decoder;
    decoder.feed(c.head.data(), c.head.size());
    EXPECT_THROW(decoder.next(), FrameError) << c.what;
  }
  // Just under every limit a frame is merely incomplete: the decoder waits for its bytes.
  FrameDecoder waiting;
  const std::string head = frameHead(limit - 1, 0, {});
  waiting.feed(head.data(), head.size());
  EXPECT_FALSE(waiting.next().has_value());
  EXPECT_TRUE(waiting.midFrame());
}

TEST(KernelFrame, TheEncoderRefusesWhatNoDecoderWouldAccept) {
  Frame tooMany;
  // The blocks are all empty, so their number alone must cause the refusal.
  tooMany.blocks.resize(kFrameBlockLimit + 1);
  EXPECT_THROW(encodeFrame(tooMany), FrameError);
}

}  // namespace
}  // namespace quarvel::kernel
