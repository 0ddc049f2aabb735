/*
 * Gives a non-blocking socket bounded waits: connect() only starts the connection, and poll() then
 * limits how long a send or a read waits for its turn.
 */
#include "daemon/acu/channels/socket_port.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "common/net/would_block.h"
#include "common/posix/error.h"
#include "daemon/acu/errors.h"

namespace kvnd::acu {

namespace {

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  const int ready = ::poll(&entry, 1, timeout_ms);
  if (ready < 0) posix::throw_errno();
  // Also true when poll reports just an error or a hang-up; the send or recv that follows then
  // tells which.
  return ready > 0;
}

}  // namespace

template <int Type>
void socket_port<Type>::connect() {
  open(Type | SOCK_NONBLOCK);
  const sockaddr_in address = peer_.to_sockaddr();
  // EINPROGRESS is the usual answer of a non-blocking connect and no failure.
  if (::connect(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS) {
    posix::throw_errno();
  }
}

template <int Type>
ssize_t socket_port<Type>::send_when_writable(const void* bytes, std::size_t size, int flags) {
  // A socket with room needs no wait: most sends cost one call.
  const ssize_t sent = ::send(fd(), bytes, size, flags);
  if (sent >= 0 || !net::would_block(errno)) return sent;
  if (!wait_writable(timeout_ms_)) throw timeout();
  return ::send(fd(), bytes, size, flags);
}

template <int Type>
bool socket_port<Type>::wait_readable(int timeout_ms) const {
  return wait_for(fd(), POLLIN, timeout_ms);
}

template <int Type>
bool socket_port<Type>::wait_writable(int timeout_ms) const {
  return wait_for(fd(), POLLOUT, timeout_ms);
}

// The member templates are defined in this source file, so the socket types in use must be
// instantiated here to link.
template class socket_port<SOCK_STREAM>;
template class socket_port<SOCK_DGRAM>;

}  // namespace kvnd::acu
