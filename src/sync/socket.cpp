/*
 * Wraps IPv4 sockets so that failures come back as values and descriptors are closed by their
 * owner. TCP streams are non-blocking: a read or write first tries the system call, and only when
 * that would block does it wait in poll, for the shorter of the stream's own time-out and the
 * caller's deadline, before trying again. Calls that fail part-way just return, since the local
 * Socket closes the descriptor. UDP sockets and the listener stay blocking, so receiving a
 * datagram brings its own poll.
 */
#include "socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace quarvel::sync {

namespace {

// The wait for poll in milliseconds: a time-out of 15000 with 200 ms left until the deadline gives
// 200, and a deadline already passed gives 0, which makes poll return at once.
int clamp_poll_timeout(std::chrono::milliseconds timeout, Deadline deadline) {
  auto wait = timeout;
  if (deadline != kNoDeadline) {
    // Rounded up, so that 0.4 ms left waits 1 ms instead of timing out early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    wait = std::min(wait, left);
  }
  if (wait.count() <= 0) return 0;
  // The cap of 2^30 ms, about twelve days, keeps a huge time-out within int.
  return static_cast<int>(std::min<std::int64_t>(wait.count(), 1 << 30));
}

// Copies the bytes into a sockaddr_in instead of reading the storage through another type. Any
// family but IPv4 gives nothing.
std::optional<SocketAddress> address_of(const sockaddr_storage& storage) {
  if (storage.ss_family != AF_INET) return std::nullopt;
  sockaddr_in in{};
  std::memcpy(&in, &storage, sizeof in);
  return SocketAddress::from_sockaddr(in);
}

}  // namespace

std::string ipv4_text(const Ipv4& ip) {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
         std::to_string(ip[3]);
}

std::string SocketAddress::ip_text() const { return ipv4_text(ip); }
std::string SocketAddress::text() const { return ip_text() + ":" + std::to_string(port); }

// The four address bytes already stand in network order and are copied as they are; only the port
// needs its bytes swapped.
sockaddr_in SocketAddress::to_sockaddr() const {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  std::memcpy(&out.sin_addr.s_addr, ip.data(), 4);
  return out;
}

SocketAddress SocketAddress::from_sockaddr(const sockaddr_in& address) {
  SocketAddress out;
  std::memcpy(out.ip.data(), &address.sin_addr.s_addr, 4);
  out.port = ntohs(address.sin_port);
  return out;
}

std::optional<Ipv4> parse_ipv4(std::string_view text) {
  Ipv4 ip{};
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    // The scan takes up to four digits so that a number that is too long is noticed: "1234" has
    // length 4 and is refused, "01" fails for its leading zero, "0" passes.
    const std::size_t begin = at;
    while (at < text.size() && at - begin < 4 && text[at] >= '0' && text[at] <= '9') ++at;
    const std::size_t length = at - begin;
    if (length == 0 || length > 3 || (length > 1 && text[begin] == '0')) return std::nullopt;
    // At most three digits are left, so the value is 999 or less and the conversion cannot
    // overflow.
    unsigned value = 0;
    std::from_chars(text.data() + begin, text.data() + at, value);
    if (value > 255) return std::nullopt;
    ip[part] = static_cast<std::uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return ip;
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto ip = parse_ipv4(text.substr(0, colon));
  const auto port_text = text.substr(colon + 1);
  if (!ip || port_text.empty() || port_text.size() > 5) return std::nullopt;
  unsigned port = 0;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end check refuses "80x", where the conversion stops early without an error; five digits
  // such as 99999 fit in unsigned and need the range check.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return std::nullopt;
  }
  return SocketAddress{*ip, static_cast<std::uint16_t>(port)};
}

// The old descriptor is closed before the new one is taken over. Without the self check, assigning
// a socket to itself would close its connection.
Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

// Ownership passes to the caller, who must close the descriptor; this object is left invalid.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Resetting fd_ makes a second call harmless. The system reuses numbers, so closing the old one
// again could hit an unrelated file.
void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Both descriptors refer to one connection: closing either leaves the other usable, while a
// shutdown through either ends it for both.
std::optional<Socket> Socket::duplicate() const {
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  return Socket(copy);
}

// The descriptor stays open, so its number cannot be given to another file while a different
// thread still uses it.
void Socket::shutdown_both() const {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

IoError unexpected_end_error() {
  return IoError{IoErrorKind::unexpected_eof, "Verbindung mitten in einer Nachricht beendet"};
}
IoError timed_out_error() { return IoError{IoErrorKind::timed_out, "Zeitüberschreitung"}; }

void TcpStream::set_nodelay() const {
  int on = 1;
  ::setsockopt(socket_.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::optional<SocketAddress> TcpStream::peer_address() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getpeername(socket_.fd(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return std::nullopt;
  }
  return address_of(storage);
}

// No value means ready. That includes a broken connection, because poll also counts error and
// hang-up events; the caller's next recv or send then reports the actual failure.
IoStatus TcpStream::wait_ready(short events, std::chrono::milliseconds timeout,
                               Deadline deadline) const {
  for (;;) {
    pollfd entry{socket_.fd(), events, 0};
    const int ready = ::poll(&entry, 1, clamp_poll_timeout(timeout, deadline));
    if (ready > 0) return std::nullopt;
    if (ready == 0) return timed_out_error();
    if (errno != EINTR) return error_from_errno(errno);
  }
}

// Reading comes before waiting, so no poll is spent while data is flowing. A wake-up that brings
// no data just leads to another wait.
IoResult<std::size_t> TcpStream::read_some(std::uint8_t* data, std::size_t size,
                                           Deadline deadline) {
  for (;;) {
    const ssize_t got = ::recv(socket_.fd(), data, size, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return error_from_errno(errno);
    if (auto error = wait_ready(POLLIN, read_timeout_, deadline)) return *error;
  }
}

// The time-out applies to each wait, the deadline to the whole read. With a 15 s time-out, a
// deadline in 20 s and a byte every 12 s, the second wait is cut to 8 s and the read ends at 20 s.
// A size of 0 succeeds without touching the socket.
IoStatus TcpStream::read_exact(std::uint8_t* data, std::size_t size, Deadline deadline) {
  std::size_t done = 0;
  while (done < size) {
    auto got = read_some(data + done, size - done, deadline);
    if (!got.ok()) return got.error();
    if (got.value() == 0) return unexpected_end_error();
    done += got.value();
  }
  return std::nullopt;
}

IoStatus TcpStream::write_all(const std::uint8_t* data, std::size_t size, Deadline deadline) {
  std::size_t done = 0;
  while (done < size) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; this way it comes back as EPIPE. After a failure part of the
    // data may already be sent, so the stream no longer stands at a message boundary.
    const ssize_t sent = ::send(socket_.fd(), data + done, size - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent == 0) return IoError{IoErrorKind::write_zero, "Daten ließen sich nicht senden"};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return error_from_errno(errno);
    if (auto error = wait_ready(POLLOUT, write_timeout_, deadline)) return *error;
  }
  return std::nullopt;
}

IoResult<bool> TcpStream::peek_byte() {
  for (;;) {
    std::uint8_t byte = 0;
    // MSG_PEEK leaves the byte in the queue for the next read.
    const ssize_t got = ::recv(socket_.fd(), &byte, 1, MSG_PEEK);
    if (got > 0) return true;
    if (got == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return error_from_errno(errno);
    if (auto error = wait_ready(POLLIN, read_timeout_, kNoDeadline)) return *error;
  }
}

IoResult<TcpStream> connect_tcp(const SocketAddress& address, std::chrono::milliseconds timeout,
                                std::optional<Ipv4> source) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return error_from_errno(errno);
  if (source) {
    // Port 0 lets the system choose the local port.
    const sockaddr_in local = SocketAddress{*source, 0}.to_sockaddr();
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      return error_from_errno(errno);
    }
  }
  const sockaddr_in target = address.to_sockaddr();
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    // In both cases the attempt goes on in the background, so it is waited for below rather than
    // started again.
    if (errno != EINPROGRESS && errno != EINTR) return error_from_errno(errno);
    // One fixed end for all rounds, so that signals interrupting poll cannot stretch the time-out.
    const Deadline deadline = Clock::now() + timeout;
    for (;;) {
      pollfd entry{socket.fd(), POLLOUT, 0};
      const int ready = ::poll(&entry, 1, clamp_poll_timeout(timeout, deadline));
      if (ready > 0) break;
      if (ready == 0) return timed_out_error();
      if (errno != EINTR) return error_from_errno(errno);
    }
    // Writable only means that the attempt is over. SO_ERROR tells how it ended: ECONNREFUSED, for
    // example, becomes connection_refused.
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) {
      return error_from_errno(errno);
    }
    if (failure != 0) return error_from_errno(failure);
  }
  // The connect time-out does not carry over; the stream starts with its default time-outs until
  // set_timeouts is called.
  return TcpStream(std::move(socket));
}

IoResult<Socket> bind_tcp_listener(std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return error_from_errno(errno);
  // Lets a restarted service take its port again while old connections linger in TIME_WAIT;
  // on Linux this never allows two listeners on one port.
  int on = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in any = SocketAddress{{0, 0, 0, 0}, port}.to_sockaddr();
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(socket.fd(), 128) != 0) {
    return error_from_errno(errno);
  }
  return socket;
}

IoResult<AcceptedConnection> accept_connection(const Socket& listener) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // On Linux an accepted socket does not inherit the listener's flags. Without SOCK_NONBLOCK here,
  // recv and send would block inside the system call and neither time-out nor deadline would
  // apply.
  const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&storage), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return error_from_errno(errno);
  return AcceptedConnection{TcpStream(Socket(fd)), address_of(storage)};
}

IoResult<Socket> bind_udp(const Ipv4& ip, std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return error_from_errno(errno);
  const sockaddr_in local = SocketAddress{ip, port}.to_sockaddr();
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    return error_from_errno(errno);
  }
  return socket;
}

// Without this option the system refuses to send to a broadcast address, with EACCES.
void allow_broadcast(const Socket& udp) {
  int on = 1;
  ::setsockopt(udp.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

// A datagram goes out whole or not at all, so unlike write_all there is no remainder to send.
IoStatus send_datagram(const Socket& udp, const SocketAddress& to, const std::uint8_t* data,
                       std::size_t size) {
  const sockaddr_in target = to.to_sockaddr();
  for (;;) {
    if (::sendto(udp.fd(), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target) >= 0) {
      return std::nullopt;
    }
    if (errno != EINTR) return error_from_errno(errno);
  }
}

IoResult<Datagram> receive_datagram(const Socket& udp, std::uint8_t* data, std::size_t capacity,
                                    std::chrono::milliseconds timeout) {
  pollfd entry{udp.fd(), POLLIN, 0};
  const int ready = ::poll(&entry, 1, clamp_poll_timeout(timeout, kNoDeadline));
  if (ready == 0) return timed_out_error();
  if (ready < 0) return error_from_errno(errno);
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // Linux may report a datagram as readable and then drop it for a bad checksum. MSG_DONTWAIT
  // turns that into would_block instead of hanging on this blocking socket.
  const ssize_t got = ::recvfrom(udp.fd(), data, capacity, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&storage), &length);
  if (got < 0) return error_from_errno(errno);
  // Size 0 is a valid empty datagram here, not the end of a stream.
  return Datagram{static_cast<std::size_t>(got), address_of(storage)};
}

// Connecting a UDP socket only makes the system choose a route and with it a local address, which
// getsockname then reads. The temporary socket is closed on return.
std::optional<Ipv4> local_address_towards(const SocketAddress& target) {
  auto udp = bind_udp({0, 0, 0, 0}, 0);
  if (!udp.ok()) return std::nullopt;
  const sockaddr_in to = target.to_sockaddr();
  if (::connect(udp.value().fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    return std::nullopt;
  }
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(udp.value().fd(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return std::nullopt;
  }
  const auto local = address_of(storage);
  if (!local) return std::nullopt;
  return local->ip;
}

}  // namespace quarvel::sync
