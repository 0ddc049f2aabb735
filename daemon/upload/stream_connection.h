#pragma once
// One client of the TCP stream service. The client repeats operations, each
// one byte: 0 downloads an item, 1 uploads a file or a package, 2 finishes
// (the files received so far are handed to the upload manager to apply and
// the connection ends). Names are a 32-bit big-endian length and the bytes.
// The server answers 2 before the data and 1 after it; a failure is
// answered with 0 and its text (32-bit length and bytes) and ends the
// connection. Runs on the connection's own thread.

#include <chrono>
#include <string>

#include "common/mcmd/catalogue.h"
#include "common/net/socket.h"
#include "daemon/upload/connection_stream.h"
#include "daemon/upload/received_file.h"

namespace kvnd {

class stream_connection {
 public:
  // Data moves in pieces of at most this many bytes.
  static constexpr std::size_t piece = 1400;

  // timeout bounds every wait for the client and for the main queue; client
  // is where the connection came from.
  stream_connection(net::tcp_socket socket, std::chrono::milliseconds timeout, net::ipv4 client);

  // Serves the client until it finishes or the connection fails. Files
  // received but not handed over are deleted when the object goes.
  void serve() noexcept;

 private:
  // Whether the client asked for more.
  bool next_operation();
  void download();
  void upload();
  // The size that comes before an item's bytes; "Invalid file size!" beyond
  // the largest item.
  std::uint32_t item_size();
  // Fails with the refusal when the client may not send this class.
  void admit(multicommand::command_class kind);
  void send_status(std::uint8_t status);
  void report(const char* text) noexcept;

  net::tcp_socket socket_;
  std::chrono::milliseconds timeout_;
  connection_stream stream_;
  net::ipv4 client_;
  received_list received_;
  std::string names_;  // of the uploads received, joined by ","
};

}  // namespace kvnd
