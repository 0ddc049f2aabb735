#include "daemon/upload/connection_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/io/error.h"
#include "common/net/would_block.h"
#include "common/posix/error.h"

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
  constexpr std::size_t buffer_size = 64 * 1024;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    if (next_ == end_) {
      if (received_.empty()) received_.resize(buffer_size);
      const ssize_t got = ::recv(socket_.fd(), received_.data(), received_.size(), MSG_DONTWAIT);
      if (got == 0) throw io::underflow();
      if (got < 0) {
        if (!net::would_block(errno)) posix::throw_errno();
        wait_for(POLLIN);
        continue;
      }
      next_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t taken = std::min(count, end_ - next_);
    std::memcpy(out, received_.data() + next_, taken);
    next_ += taken;
    out += taken;
    count -= taken;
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
