#pragma once
// Version 1 on the wire: every datagram starts with a command word and the
// magic number; there is no open command and no session. Shared by the
// client and the modem simulator.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/ferrycast/packet_geometry.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::ferrycast::v1 {

constexpr std::uint32_t magic = 0xA7B8C9DA;
constexpr std::uint32_t client_packet_size = 1424;
// Largest datagram built or accepted (a FailuresRsp), and largest DataPacket.
constexpr std::size_t max_datagram = 1472;
constexpr std::size_t max_data_packet = 1444;
// Packet numbers in one FailuresRsp, so that it stays within max_datagram.
constexpr std::size_t max_listed = 365;

enum class command : std::uint32_t {
  initialize = 1,
  data_packet = 3,
  failures = 4,
  initialize_rsp = 21,
  failures_rsp = 23,
  send_request = 61,
};

struct head {
  std::uint32_t command = 0;
  std::uint32_t magic = 0;
};
constexpr std::size_t head_size = 8;
void write(io::packet::output_stream& out, command which);
head read_head(io::packet::input_stream& in);
bool is(const head& h, command which);

// A receiver asks for the file at rate kbit/s.
void write_send_request(io::packet::output_stream& out, std::uint32_t rate);
std::uint32_t read_send_request(io::packet::input_stream& in);

// The transmitter announces the file; the receiver repeats a word back.
struct initialize {
  std::uint32_t file_size = 0;
  std::uint32_t packet_size = 0;
  std::uint32_t packet_count = 0;
};
void write_initialize(io::packet::output_stream& out, const packet_geometry& geometry);
initialize read_initialize(io::packet::input_stream& in);
void write_initialize_rsp(io::packet::output_stream& out, std::uint32_t word);

// A packet with its number, length and the CRC-32 of its bytes.
struct data_packet {
  std::uint32_t number = 0;
  std::span<const std::uint8_t> data;
  bool intact = false;  // the bytes match their CRC
};
void write_data_packet(io::packet::output_stream& out, std::uint32_t number, std::span<const std::uint8_t> data);
data_packet read_data_packet(io::packet::input_stream& in);

void write_failures(io::packet::output_stream& out);
// At most max_listed numbers are written.
void write_failures_rsp(io::packet::output_stream& out, std::span<const std::uint32_t> missing);
std::vector<std::uint32_t> read_failures_rsp(io::packet::input_stream& in);

// CRC-32 of IEEE 802.3.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace kvnd::ferrycast::v1
