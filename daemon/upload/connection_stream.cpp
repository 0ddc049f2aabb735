/*
 * Moves exact byte counts over a socket with non-blocking calls, polling when a call would block.
 * The time-out bounds each wait, not the whole transfer, so a slow peer that keeps making progress
 * is not cut off.
 */
#include "upload/connection_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include "io/error.h"
#include "net/would_block.h"
#include "posix/error.h"

namespace kvnd {

void connection_stream::wait_for(short events) {
  pollfd entry{socket_.fd(), events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, static_cast<int>(timeout_.count()));
    // Error and hang-up conditions also count as ready; the caller's next recv or send then
    // reports them.
    if (ready > 0) return;
    if (ready == 0) throw std::runtime_error("connection timed out");
    if (errno != EINTR) posix::throw_errno();
  }
}

// Both directions try the socket first and wait only when it has nothing
// to give or no room to take.
void connection_stream::read(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t got = ::recv(socket_.fd(), out, count, MSG_DONTWAIT);
    // count is above zero here, so 0 means the peer has closed its side.
    if (got == 0) throw io::underflow();
    if (got < 0) {
      if (!net::would_block(errno)) posix::throw_errno();
      wait_for(POLLIN);
      continue;
    }
    out += got;
    count -= static_cast<std::size_t>(got);
  }
}

void connection_stream::write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE.
    const ssize_t put = ::send(socket_.fd(), in, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put < 0) {
      if (!net::would_block(errno)) posix::throw_errno();
      wait_for(POLLOUT);
      continue;
    }
    in += put;
    count -= static_cast<std::size_t>(put);
  }
}

}  // namespace kvnd
