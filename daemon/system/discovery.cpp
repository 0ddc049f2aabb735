#include "daemon/system/discovery.h"

#include "common/io/error.h"
#include "common/io/input_stream.h"

namespace kvnd::discovery {

std::optional<message> parse(std::span<const std::uint8_t> datagram) {
  try {
    io::little_endian::input_stream type_field(datagram.first(std::min<std::size_t>(datagram.size(), 4)));
    const auto type = type_field.read<std::uint32_t>();
    // subspan(4) needs at least four bytes; a shorter datagram has already thrown underflow at the
    // type read.
    io::packet::input_stream in(datagram.subspan(4));
    switch (type) {
      case query:
        return query_message{};
      case set_address: {
        set_address_message m;
        m.target = in.read_ethernet();
        m.address = in.read_ipv4();
        m.mask = in.read_ipv4();
        m.gateway = in.read_ipv4();
        return m;
      }
      default:
        return std::nullopt;
    }
  } catch (const io::underflow&) {
    return std::nullopt;
  }
}

void write_reply(io::packet::output_stream& out, const net::ethernet& hardware, net::ipv4 address,
                 std::string_view version) {
  // The type is built in its own buffer because out writes numbers big-endian: 2 becomes 02 00 00
  // 00.
  std::uint8_t type[4];
  io::little_endian::output_stream type_field(type, sizeof type);
  type_field.write<std::uint32_t>(reply);
  out.write_bytes(type, sizeof type);
  out.write_ethernet(hardware);
  out.write_ipv4(address);
  out.write_text(version);
}

}  // namespace kvnd::discovery
