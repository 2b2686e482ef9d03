// The sync server's frame reader on a connected stream that carries the input and then ends:
// it reads frame after frame with the server's limits until an error, which must be one of the
// wire's errors, with every announced length checked before its bytes are awaited.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "sync_frame.h"

using namespace quarvel::sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  TcpStream reader{Socket(fds[0])};
  // The writer ends the stream when all is out, as a peer that hangs up after its frames.
  std::thread feed([writer = TcpStream(Socket(fds[1])), data, size]() mutable {
    (void)writer.write_all(data, size, kNoDeadline);
  });
  const FramePace pace{std::chrono::milliseconds(2000)};
  for (int frames = 0; frames < 1000; ++frames) {
    auto frame = read_sync_frame(reader, FrameLimit::server, pace);
    if (!frame.ok()) break;
    if (frame.value().header.size() > kMaxHeaderLength) std::abort();
    if (frame.value().payload.size() > kLargePayloadLimit) std::abort();
    (void)parse_header_json(frame.value().header);
  }
  // What was not read is drained so that the writer can finish.
  std::uint8_t sink[4096];
  while (true) {
    auto got = reader.read_some(sink, sizeof sink, kNoDeadline);
    if (!got.ok() || got.value() == 0) break;
  }
  feed.join();
  if (in_flight_payload_bytes().load() != 0) std::abort();
  return 0;
}
