#pragma once
// A connected TCP socket read and written in exact amounts.

#include <cstddef>

#include "common/net/socket.h"

namespace io::network {

class socket_stream {
 public:
  explicit socket_stream(net::tcp_socket& socket) : socket_(socket) {}

  // Exactly count bytes by repeated receives; io::underflow when the peer
  // closes the connection first.
  void read(void* buffer, std::size_t count);
  void write(const void* buffer, std::size_t count);

 private:
  net::tcp_socket& socket_;
};

}  // namespace io::network
