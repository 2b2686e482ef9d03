#pragma once
// Thin RAII layer over POSIX sockets for the sync service. Every stream socket is non-blocking and
// waited on with poll, so each read or write obeys both a per-call time-out and an overall
// deadline: a peer that trickles bytes cannot hold a thread longer than its deadline allows.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io_error.h"

struct sockaddr_in;

namespace quarvel::sync {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();

using Ipv4 = std::array<std::uint8_t, 4>;

struct SocketAddress {
  Ipv4 ip{};
  std::uint16_t port = 0;

  std::string ip_text() const;
  // "a.b.c.d:port"
  std::string text() const;
  sockaddr_in to_sockaddr() const;
  static SocketAddress from_sockaddr(const sockaddr_in& address);
  bool operator==(const SocketAddress&) const = default;
};

// Strict dotted quad: four decimal numbers 0..255 without leading zeros or blanks.
std::optional<Ipv4> parse_ipv4(std::string_view text);
// "a.b.c.d:port" with a strict dotted quad and a port 0..65535.
std::optional<SocketAddress> parse_socket_address(std::string_view text);
std::string ipv4_text(const Ipv4& ip);

// Owns one file descriptor.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();
  // A second descriptor of the same connection, through which another thread can shut it down.
  std::optional<Socket> duplicate() const;
  // Ends both directions; a thread blocked on the connection wakes up.
  void shutdown_both() const;

 private:
  int fd_ = -1;
};

// One TCP connection with the time-outs that apply to each single read and write.
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(Socket socket) : socket_(std::move(socket)) {}

  const Socket& socket() const { return socket_; }
  Socket& socket() { return socket_; }

  void set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) {
    read_timeout_ = read;
    write_timeout_ = write;
  }
  void set_nodelay() const;
  std::optional<SocketAddress> peer_address() const;

  // Reads up to `size` bytes; 0 means the peer ended the stream.
  IoResult<std::size_t> read_some(std::uint8_t* data, std::size_t size, Deadline deadline);
  // Reads exactly `size` bytes; the end of the stream before that is "unexpected end".
  IoStatus read_exact(std::uint8_t* data, std::size_t size, Deadline deadline);
  // Writes all bytes; a write that accepts nothing fails.
  IoStatus write_all(const std::uint8_t* data, std::size_t size, Deadline deadline);
  // Waits up to one read time-out for a byte without taking it: true when one is there, false
  // when the stream ended.
  IoResult<bool> peek_byte();

 private:
  IoStatus wait_ready(short events, std::chrono::milliseconds timeout, Deadline deadline) const;

  Socket socket_;
  std::chrono::milliseconds read_timeout_{15000};
  std::chrono::milliseconds write_timeout_{15000};
};

IoError unexpected_end_error();
IoError timed_out_error();

// TCP connect with a time-out, optionally from a given local address.
IoResult<TcpStream> connect_tcp(const SocketAddress& address, std::chrono::milliseconds timeout,
                                std::optional<Ipv4> source = std::nullopt);

// A listening TCP socket on 0.0.0.0:port (blocking accept).
IoResult<Socket> bind_tcp_listener(std::uint16_t port);

struct AcceptedConnection {
  TcpStream stream;
  std::optional<SocketAddress> peer;  // none when the peer is not IPv4 or cannot be read
};
IoResult<AcceptedConnection> accept_connection(const Socket& listener);

// A UDP socket bound to ip:port (port 0 = any).
IoResult<Socket> bind_udp(const Ipv4& ip, std::uint16_t port);
void allow_broadcast(const Socket& udp);
IoStatus send_datagram(const Socket& udp, const SocketAddress& to, const std::uint8_t* data,
                       std::size_t size);
struct Datagram {
  std::size_t size = 0;
  std::optional<SocketAddress> from;  // none for a non-IPv4 sender
};
// Receives one datagram of up to `capacity` bytes, waiting at most `timeout`.
IoResult<Datagram> receive_datagram(const Socket& udp, std::uint8_t* data, std::size_t capacity,
                                    std::chrono::milliseconds timeout);
// The local address of a UDP socket connected to `target` (nothing is sent).
std::optional<Ipv4> local_address_towards(const SocketAddress& target);

}  // namespace quarvel::sync
