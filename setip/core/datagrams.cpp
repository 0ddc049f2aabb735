/*
 * Converts between the tool's values and the bytes of discovery datagrams. Outgoing messages are
 * built in a fixed stack buffer sized for the longest one, then copied into a vector of the length
 * actually written.
 */
#include "setip/core/datagrams.h"

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace setip {

namespace {

// Longest message the tool sends: the set-address message.
constexpr std::size_t longest_sent = 4 + 6 + 3 * 4;

// The type's byte order differs from that of the packet stream, so it is encoded separately and
// copied in as raw bytes: a query becomes 01 00 00 00.
void write_type(io::packet::output_stream& out, message_type type) {
  std::uint8_t field[4];
  io::little_endian::output_stream(field, sizeof field).write<std::uint32_t>(type);
  out.write_bytes(field, sizeof field);
}

std::vector<std::uint8_t> bytes_of(const io::packet::output_stream& out) {
  return {out.data().begin(), out.data().end()};
}

}  // namespace

std::vector<std::uint8_t> query_datagram() {
  std::uint8_t buffer[longest_sent];
  io::packet::output_stream out(buffer, sizeof buffer);
  write_type(out, query);
  return bytes_of(out);
}

std::vector<std::uint8_t> set_address_datagram(const net::ethernet& target, const address_settings& settings) {
  std::uint8_t buffer[longest_sent];
  io::packet::output_stream out(buffer, sizeof buffer);
  write_type(out, set_address);
  out.write_ethernet(target);
  out.write_ipv4(settings.address);
  out.write_ipv4(settings.mask);
  out.write_ipv4(settings.gateway);
  return bytes_of(out);
}

std::optional<unit_reply> parse_reply(std::span<const std::uint8_t> datagram) {
  try {
    // Taking at most four bytes keeps first within a shorter datagram. The read then throws
    // underflow, which becomes an empty result, so subspan(4) below is reached only with four
    // bytes present.
    io::little_endian::input_stream type_field(datagram.first(std::min<std::size_t>(datagram.size(), 4)));
    if (type_field.read<std::uint32_t>() != reply) return std::nullopt;
    io::packet::input_stream in(datagram.subspan(4));
    unit_reply r;
    r.hardware = in.read_ethernet();
    r.address = in.read_ipv4();
    r.version = in.read_text();
    return r;
  } catch (const io::underflow&) {
    return std::nullopt;
  }
}

}  // namespace setip
