#pragma once
// A non-blocking IPv4 socket towards one ACU, whose waits are bounded by the
// ACU's time-out. Type is the socket type: SOCK_STREAM for the line
// devices' TCP channel, SOCK_DGRAM for datagram links.

#include <sys/types.h>

#include <cstddef>

#include "common/net/address.h"
#include "common/net/socket.h"

namespace kvnd::acu {

template <int Type>
class socket_port : public net::socket {
 public:
  socket_port(const net::endpoint& peer, int timeout_ms) : peer_(peer), timeout_ms_(timeout_ms) {}

  const net::endpoint& peer() const { return peer_; }
  int timeout_ms() const { return timeout_ms_; }

 protected:
  // Opens the socket non-blocking and starts connecting it to the peer; the
  // connect gives it any local address and an ephemeral port. A connection
  // still in progress counts as made: the next wait for writability
  // completes it. An open socket fails with net::socket::already_open.
  void connect();
  // One send call of size bytes, made once the socket is writable: at once
  // when it has room, otherwise after waiting at most the time-out (timeout
  // when that passes). Returns what send returned, with its errno.
  ssize_t send_when_writable(const void* bytes, std::size_t size, int flags);
  // Wait at most timeout_ms (0: only look); false when the time passed.
  // A failing wait is a posix::error.
  bool wait_readable(int timeout_ms) const;
  bool wait_writable(int timeout_ms) const;

 private:
  net::endpoint peer_;
  int timeout_ms_;
};

}  // namespace kvnd::acu
