#include "common/ferrycast/v2/wire.h"

#include <algorithm>

namespace kvnd::ferrycast::v2 {

void write(io::packet::output_stream& out, const put_argument& argument) {
  out.write<std::uint16_t>(argument.port);
  out.write<std::uint16_t>(argument.packet_size);
  out.write<std::uint32_t>(argument.file_size);
  out.write_text(argument.name);
}

void write(io::packet::output_stream& out, const get_argument& argument) {
  out.write<std::uint16_t>(argument.port);
  out.write<std::uint16_t>(argument.packet_size);
  // The rate takes the place that the file size has in a put argument; the other fields are laid
  // out alike.
  out.write<std::uint32_t>(argument.rate);
  out.write_text(argument.name);
}

put_argument read_put_argument(io::packet::input_stream& in) {
  put_argument argument;
  argument.port = in.read<std::uint16_t>();
  argument.packet_size = in.read<std::uint16_t>();
  argument.file_size = in.read<std::uint32_t>();
  argument.name = in.read_text();
  return argument;
}

get_argument read_get_argument(io::packet::input_stream& in) {
  get_argument argument;
  argument.port = in.read<std::uint16_t>();
  argument.packet_size = in.read<std::uint16_t>();
  argument.rate = in.read<std::uint32_t>();
  argument.name = in.read_text();
  return argument;
}

void write_put_result(io::packet::output_stream& out, const accepted& result) {
  // The status byte of an accepted open. The readers below expect it to be consumed already, since
  // a non-zero status is followed by a different layout.
  out.write<std::uint8_t>(0);
  out.write<std::uint16_t>(result.session);
  out.write<std::uint16_t>(result.data_port);
}

void write_get_result(io::packet::output_stream& out, const accepted& result) {
  // A get result is a put result with the size appended: 1 + 2 + 2 + 4 = 9 bytes.
  write_put_result(out, result);
  out.write<std::uint32_t>(result.file_size);
}

accepted read_put_result(io::packet::input_stream& in) {
  accepted result;
  result.session = in.read<std::uint16_t>();
  result.data_port = in.read<std::uint16_t>();
  return result;
}

accepted read_get_result(io::packet::input_stream& in) {
  accepted result = read_put_result(in);
  result.file_size = in.read<std::uint32_t>();
  return result;
}

void write(io::packet::output_stream& out, std::uint16_t session, message type) {
  out.write<std::uint16_t>(session);
  out.write<std::uint16_t>(static_cast<std::uint16_t>(type));
}

head read_head(io::packet::input_stream& in) {
  head h;
  h.session = in.read<std::uint16_t>();
  // Kept as the raw number, so a type outside the message enumeration still reaches the caller
  // unchanged.
  h.type = in.read<std::uint16_t>();
  return h;
}

void write_failures_rsp(io::packet::output_stream& out, std::uint16_t session, std::span<const std::uint32_t> missing) {
  write(out, session, message::failures_rsp);
  for (std::uint32_t packet : missing.first(std::min(missing.size(), max_listed))) out.write<std::uint32_t>(packet);
}

std::vector<std::uint32_t> read_listed(io::packet::input_stream& in) {
  // The division drops an incomplete number at the end: 10 remaining bytes give 2 numbers and
  // leave 2 bytes unread.
  std::vector<std::uint32_t> listed(in.remaining() / 4);
  for (std::uint32_t& packet : listed) packet = in.read<std::uint32_t>();
  return listed;
}

}  // namespace kvnd::ferrycast::v2
