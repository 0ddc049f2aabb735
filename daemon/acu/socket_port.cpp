/*
 * Starts a non-blocking connect to the peer from any local address and port, and waits for
 * readiness with poll().
 */
#include "acu/socket_port.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "posix/error.h"

namespace kvnd::acu {

namespace {

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  // A zero time-out just looks and a negative one waits without limit. An error or hang-up also
  // counts as ready, so the next socket call meets it.
  const int ready = ::poll(&entry, 1, timeout_ms);
  if (ready < 0) posix::throw_errno();
  return ready > 0;
}

}  // namespace

template <int Type>
void socket_port<Type>::connect() {
  open(Type);
  set_non_blocking(true);
  bind({net::ipv4::any(), 0});
  const sockaddr_in address = peer_.to_sockaddr();
  // A stream connect may still be under way here; the socket turns writable when it ends.
  if (::connect(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS) {
    posix::throw_errno();
  }
}

template <int Type>
bool socket_port<Type>::wait_readable(int timeout_ms) const {
  return wait_for(fd(), POLLIN, timeout_ms);
}

template <int Type>
bool socket_port<Type>::wait_writable(int timeout_ms) const {
  return wait_for(fd(), POLLOUT, timeout_ms);
}

template class socket_port<SOCK_STREAM>;
template class socket_port<SOCK_DGRAM>;

}  // namespace kvnd::acu
