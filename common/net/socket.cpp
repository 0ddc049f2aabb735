/*
 * Owns one IPv4 socket descriptor per object and turns failed system calls into exceptions. The
 * descriptor is -1 while the socket is closed; the operations reach it through fd(), which throws
 * in that state, so open() has to come before the options, bind, connect and transfers. Addresses
 * pass through endpoint's conversions on their way to and from the kernel. The datagram and stream
 * classes add their own transfers to this shared base.
 */
#include "common/net/socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/posix/error.h"

namespace net {

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
socket::socket(socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

socket& socket::operator=(socket&& other) noexcept {
  // Without this test a self-move would close the descriptor the object is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

socket::~socket() {
  if (fd_ >= 0) ::close(fd_);
}

int socket::fd() const {
  if (fd_ < 0) throw not_open();
  return fd_;
}

void socket::open(int type) {
  if (fd_ >= 0) throw already_open();
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process later executes.
  fd_ = posix::check(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
}

void socket::close() {
  // The member becomes -1 before the system call runs, so the destructor cannot close the same
  // number again once it may belong to another file.
  if (fd_ < 0) throw not_open();
  ::close(std::exchange(fd_, -1));
}

void socket::set_option(int level, int name, int value) {
  posix::check(::setsockopt(fd(), level, name, &value, sizeof value));
}

void socket::set_non_blocking(bool on) {
  const int flags = posix::check(::fcntl(fd(), F_GETFL));
  // The flags read first are written back with one bit altered; writing O_NONBLOCK alone would
  // drop the other status flags.
  posix::check(::fcntl(fd(), F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK));
}

void socket::set_type_of_service(std::uint8_t tos) { set_option(IPPROTO_IP, IP_TOS, tos); }
void socket::set_broadcast(bool on) { set_option(SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
void socket::set_reuse_address(bool on) { set_option(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

void socket::set_receive_timeout_ms(int milliseconds) {
  // The remainder becomes microseconds: 1500 gives 1 s and 500000 us. Zero means no time limit to
  // the kernel.
  timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
  posix::check(::setsockopt(fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout));
}

void socket::bind(const endpoint& local) {
  const sockaddr_in address = local.to_sockaddr();
  posix::check(::bind(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

endpoint socket::local_endpoint() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // Port 0 comes back until a bind, a connect or a first send has given the socket a port.
  posix::check(::getsockname(fd(), reinterpret_cast<sockaddr*>(&address), &length));
  return endpoint::from_sockaddr(address);
}

void udp_socket::open() { socket::open(SOCK_DGRAM); }

void udp_socket::send_to(std::span<const std::uint8_t> datagram, const endpoint& to) {
  const sockaddr_in address = to.to_sockaddr();
  posix::check(
      ::sendto(fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

std::size_t udp_socket::receive_from(std::span<std::uint8_t> buffer, endpoint& from) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // A result of 0 is an empty datagram, not the end of anything as it would be on a stream.
  const ssize_t received =
      posix::check(::recvfrom(fd(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&address), &length));
  from = endpoint::from_sockaddr(address);
  return static_cast<std::size_t>(received);
}

bool udp_socket::wait_readable(int timeout_ms) const {
  pollfd entry{fd(), POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeout_ms);
    // poll also counts a socket that has only an error pending, so true may be followed by a
    // receive that throws.
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) posix::throw_errno();
  }
}

void udp_socket::connect(const endpoint& peer) {
  const sockaddr_in address = peer.to_sockaddr();
  posix::check(::connect(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

void udp_socket::send(std::span<const std::uint8_t> datagram) {
  posix::check(::send(fd(), datagram.data(), datagram.size(), 0));
}

std::size_t udp_socket::receive(std::span<std::uint8_t> buffer) {
  return static_cast<std::size_t>(posix::check(::recv(fd(), buffer.data(), buffer.size(), 0)));
}

void udp_socket::set_multicast_interface(ipv4 interface_address) {
  in_addr address{htonl(interface_address.value())};
  posix::check(::setsockopt(fd(), IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address));
}

void udp_socket::set_multicast_ttl(int ttl) { set_option(IPPROTO_IP, IP_MULTICAST_TTL, ttl); }

namespace {
void change_membership(int fd, int option, ipv4 group, ipv4 interface_address) {
  ip_mreq request{};
  request.imr_multiaddr.s_addr = htonl(group.value());
  request.imr_interface.s_addr = htonl(interface_address.value());
  posix::check(::setsockopt(fd, IPPROTO_IP, option, &request, sizeof request));
}
}  // namespace

void udp_socket::join_group(ipv4 group, ipv4 interface_address) {
  change_membership(fd(), IP_ADD_MEMBERSHIP, group, interface_address);
}

void udp_socket::leave_group(ipv4 group, ipv4 interface_address) {
  change_membership(fd(), IP_DROP_MEMBERSHIP, group, interface_address);
}

void tcp_socket::open() { socket::open(SOCK_STREAM); }

void tcp_socket::connect(const endpoint& peer) {
  const sockaddr_in address = peer.to_sockaddr();
  posix::check(::connect(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

void tcp_socket::listen(int backlog) { posix::check(::listen(fd(), backlog)); }

tcp_socket tcp_socket::accept(endpoint* peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // The accepted descriptor does not inherit close-on-exec from the listening one, so the flag is
  // given again.
  const int fd = posix::check(::accept4(this->fd(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC));
  if (peer != nullptr) *peer = endpoint::from_sockaddr(address);
  return tcp_socket(fd);
}

void tcp_socket::send_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a peer that has gone gives the error EPIPE; without it SIGPIPE would by
    // default end the process.
    const ssize_t sent = ::send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      posix::throw_errno();
    }
    // Drops what the kernel took: of 1000 bytes with 600 sent, the last 400 go round again.
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
}

std::size_t tcp_socket::receive_some(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t received = ::recv(fd(), buffer.data(), buffer.size(), 0);
    // An empty buffer would also give 0, which callers take for the peer's close, so pass at least
    // one byte.
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) posix::throw_errno();
  }
}

}  // namespace net
