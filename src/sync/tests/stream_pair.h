#pragma once
// Two connected streams in one process, for testing frame reading and writing without a network.
#include <fcntl.h>
#include <sys/socket.h>

#include <string>
#include <utility>
#include <vector>

#include "socket.h"

namespace quarvel::sync::testing {

inline std::pair<TcpStream, TcpStream> stream_pair() {
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds);
  return {TcpStream(Socket(fds[0])), TcpStream(Socket(fds[1]))};
}

inline void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The bytes of a frame up to and including the payload length, as a peer would write them.
inline std::vector<std::uint8_t> frame_head(const std::string& header, std::uint64_t payload_length,
                                            std::uint32_t header_length_field = 0xFFFFFFFF) {
  std::vector<std::uint8_t> out = {'Q', 'R', 'V', 'L'};
  put_be(out, header_length_field == 0xFFFFFFFF ? header.size() : header_length_field, 4);
  out.insert(out.end(), header.begin(), header.end());
  put_be(out, payload_length, 8);
  return out;
}

inline void write_bytes(TcpStream& stream, const std::vector<std::uint8_t>& bytes) {
  stream.write_all(bytes.data(), bytes.size(), kNoDeadline);
}

}  // namespace quarvel::sync::testing
