#pragma once
// Frame headers written by hand, for tests that give the decoder or the kernel bytes that no
// encoder would write.

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::kernel::testing {

// The fixed header of a frame as given (magic, JSON length, block count, a zero counter, all
// little-endian), followed by `blockLengths` entries of its block table.
inline std::string frameHead(std::uint32_t jsonLength, std::uint32_t blockCount,
                             const std::vector<std::uint32_t>& blockLengths) {
  std::string out = "QKF1";
  const auto put = [&out](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(jsonLength, 4);
  put(blockCount, 4);
  put(0, 8);
  for (auto length : blockLengths) put(length, 4);
  return out;
}

}  // namespace quarvel::kernel::testing
