// The frame on the kernel's pipes: round trip, split delivery and refusal of foreign bytes.

#include "protocol/frame.h"

#include <gtest/gtest.h>

namespace quarvel::kernel {
namespace {

TEST(KernelFrame, RoundTripsJsonBlocksAndCounterEvenWhenBytesArriveOneByOne) {
  Frame frame;
  frame.json = R"({"id":1,"ok":true,"result":{"$bin":0,"type":"Float32Array"}})";
  frame.blocks = {std::string("\x00\x00\x80\x3f", 4), std::string(), std::string(70000, 'x')};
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

}  // namespace
}  // namespace quarvel::kernel
