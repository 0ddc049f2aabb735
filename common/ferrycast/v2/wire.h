#pragma once
// Version 2 on the wire: the open commands' arguments and results, carried
// by the command protocol, and the messages of the data channel. Shared by
// the clients and the servers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::ferrycast::v2 {

// The open commands are the catalogue's put (the client transmits) and get
// (it receives), common/mcmd/catalogue.h.

constexpr std::uint16_t client_packet_size = 1024;
// Largest datagram built or accepted.
constexpr std::size_t max_datagram = 1472;
constexpr std::size_t max_name = 1454;
// Packet numbers in one FailuresRsp, so that it stays within max_datagram.
constexpr std::size_t max_listed = (max_datagram - 4) / 4;

enum class message : std::uint16_t {
  terminate = 2,
  data_packet = 3,
  failures = 4,
  start = 15,
  failures_rsp = 23,
};

struct put_argument {
  std::uint16_t port = 0;  // the client's data socket
  std::uint16_t packet_size = 0;
  std::uint32_t file_size = 0;
  std::string name;
};

struct get_argument {
  std::uint16_t port = 0;
  std::uint16_t packet_size = 0;
  std::uint32_t rate = 0;  // kbit/s at which the server is to send
  std::string name;
};

void write(io::packet::output_stream& out, const put_argument& argument);
void write(io::packet::output_stream& out, const get_argument& argument);
put_argument read_put_argument(io::packet::input_stream& in);
get_argument read_get_argument(io::packet::input_stream& in);

// An accepted open: status 0, session, data port and, for a get, the size.
struct accepted {
  std::uint16_t session = 0;
  std::uint16_t data_port = 0;
  std::uint32_t file_size = 0;
};
constexpr std::size_t put_result_size = 5;
constexpr std::size_t get_result_size = 9;
void write_put_result(io::packet::output_stream& out, const accepted& result);
void write_get_result(io::packet::output_stream& out, const accepted& result);
// Read after the status byte.
accepted read_put_result(io::packet::input_stream& in);
accepted read_get_result(io::packet::input_stream& in);

// Every data channel datagram starts with the session and the message type.
struct head {
  std::uint16_t session = 0;
  std::uint16_t type = 0;
};
constexpr std::size_t head_size = 4;
void write(io::packet::output_stream& out, std::uint16_t session, message type);
head read_head(io::packet::input_stream& in);

// A FailuresRsp listing packets (at most max_listed are written).
void write_failures_rsp(io::packet::output_stream& out, std::uint16_t session, std::span<const std::uint32_t> missing);
// The numbers a FailuresRsp lists after its head: as many whole numbers as
// the datagram holds.
std::vector<std::uint32_t> read_listed(io::packet::input_stream& in);

}  // namespace kvnd::ferrycast::v2
