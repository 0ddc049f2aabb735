/*
 * Opens a connected UDP socket from the configuration text and moves single datagrams over it. One
 * receive() is one bounded wait and at most one datagram; repeating a lost request is left to the
 * caller.
 */
#include "daemon/acu/vexa/udp_transport.h"

#include <sys/socket.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "common/net/would_block.h"
#include "common/posix/error.h"
#include "daemon/acu/errors.h"

namespace kvnd::acu::vexa {

namespace {
constexpr std::size_t flush_chunk = 128;
}  // namespace

std::string interface_of(const std::string& config) {
  std::istringstream words(config);
  std::string first;
  words >> first;
  return first;
}

transport_ptr udp_transport::open(const std::string& config) {
  std::istringstream words(config);
  std::string kind, peer;
  words >> kind;
  if (kind != "udp") throw std::runtime_error("Invalid VEXA interface");
  std::getline(words, peer, '\0');
  auto* made = new udp_transport(parse_peer_config(peer));
  // Owned before connect() runs, so that a failing connect() releases the object.
  transport_ptr owner(made);
  made->connect();
  return owner;
}

void udp_transport::flush() {
  std::uint8_t chunk[flush_chunk];
  // The zero time-out keeps this from waiting. One recv() removes even a datagram longer than the
  // chunk, since the part that does not fit is discarded.
  while (wait_readable(0)) {
    const ssize_t got = ::recv(fd(), chunk, sizeof chunk, 0);
    if (got == 0 || (got < 0 && net::would_block(errno))) return;
    if (got < 0) posix::throw_errno();
  }
}

void udp_transport::send(std::span<const std::uint8_t> datagram) {
  if (send_when_writable(datagram.data(), datagram.size(), 0) < 0 && !net::would_block(errno)) posix::throw_errno();
}

std::size_t udp_transport::receive(std::span<std::uint8_t> buffer) {
  if (!wait_readable(timeout_ms())) throw timeout();
  const ssize_t got = ::recv(fd(), buffer.data(), buffer.size(), 0);
  // A socket can be reported ready and still have nothing to read; exchange() counts the zero
  // length as an unmatched reply.
  if (got < 0 && net::would_block(errno)) return 0;
  if (got < 0) posix::throw_errno();
  return static_cast<std::size_t>(got);
}

}  // namespace kvnd::acu::vexa
