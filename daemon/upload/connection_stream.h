#pragma once
// A connected TCP socket read and written in exact amounts, where every wait
// for the peer is bounded: a peer that stalls for longer than the time-out
// fails the transfer with "connection timed out" instead of holding the
// connection's thread and files forever.
//
// Reads take what has arrived, up to a buffer's worth, in one call and hand
// it out in the amounts asked for: the transfers read in pieces of 1400 or
// 1024 bytes, and a system call per piece would cost more than the transfer.

#include <chrono>
#include <cstddef>
#include <vector>

#include "common/io/abstract_stream.h"
#include "common/net/socket.h"

namespace kvnd {

class connection_stream : public io::packet::abstract_input_stream, public io::packet::abstract_output_stream {
 public:
  connection_stream(net::tcp_socket& socket, std::chrono::milliseconds timeout) : socket_(socket), timeout_(timeout) {}

  // io::underflow when the peer closes the connection first.
  void read(void* buffer, std::size_t count) override;
  void write(const void* buffer, std::size_t count) override;

 private:
  void wait_for(short events);

  net::tcp_socket& socket_;
  std::chrono::milliseconds timeout_;
  std::vector<char> received_;  // read from the socket, not yet handed out
  std::size_t next_ = 0;        // first byte of received_ not handed out
  std::size_t end_ = 0;
};

}  // namespace kvnd
