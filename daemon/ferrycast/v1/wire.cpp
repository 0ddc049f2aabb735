#include "daemon/ferrycast/v1/wire.h"

#include <zlib.h>

#include <algorithm>

namespace kvnd::ferrycast::v1 {

namespace {
// Constant bytes of the older generation, sent as its peers expect them.
constexpr std::uint8_t send_request_tail[] = {0, 0, 1};
constexpr std::uint8_t initialize_flags[] = {1, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t failures_tail[] = {1, 7};
}  // namespace

void write(io::packet::output_stream& out, command which) {
  out.write<std::uint32_t>(static_cast<std::uint32_t>(which));
  out.write<std::uint32_t>(magic);
}

// Takes the command and magic as they come, without judging them; callers compare the magic
// themselves and use is() for the command.
head read_head(io::packet::input_stream& in) {
  head h;
  h.command = in.read<std::uint32_t>();
  h.magic = in.read<std::uint32_t>();
  return h;
}

bool is(const head& h, command which) { return h.command == static_cast<std::uint32_t>(which); }

void write_send_request(io::packet::output_stream& out, std::uint32_t rate) {
  write(out, command::send_request);
  out.write<std::uint32_t>(rate);
  out.write_bytes(send_request_tail, sizeof send_request_tail);
}

// Takes the rate only; the constant bytes written after it stay unread in the stream.
std::uint32_t read_send_request(io::packet::input_stream& in) { return in.read<std::uint32_t>(); }

void write_initialize(io::packet::output_stream& out, const packet_geometry& geometry) {
  write(out, command::initialize);
  out.write<std::uint32_t>(geometry.size());
  out.write<std::uint32_t>(geometry.packet_size());
  out.write<std::uint32_t>(geometry.count());
  out.write_bytes(initialize_flags, sizeof initialize_flags);
  out.write<std::uint32_t>(0);  // no entries follow
}

// Stops after the three numbers that describe the geometry. The flags and the entry count behind
// them are not looked at.
initialize read_initialize(io::packet::input_stream& in) {
  initialize announced;
  announced.file_size = in.read<std::uint32_t>();
  announced.packet_size = in.read<std::uint32_t>();
  announced.packet_count = in.read<std::uint32_t>();
  return announced;
}

void write_initialize_rsp(io::packet::output_stream& out, std::uint32_t word) {
  write(out, command::initialize_rsp);
  out.write<std::uint32_t>(word);
}

// The checksum covers the data alone, not the number or the length, so a receiver has to check
// those two against its geometry.
void write_data_packet(io::packet::output_stream& out, std::uint32_t number, std::span<const std::uint8_t> data) {
  write(out, command::data_packet);
  out.write<std::uint32_t>(number);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(data.size()));
  out.write<std::uint32_t>(crc32(data));
  out.write_bytes(data.data(), data.size());
}

data_packet read_data_packet(io::packet::input_stream& in) {
  data_packet packet;
  packet.number = in.read<std::uint32_t>();
  const auto length = in.read<std::uint32_t>();
  const auto crc = in.read<std::uint32_t>();
  packet.data = in.sub_stream(length).rest();
  // A wrong checksum is recorded rather than thrown, which leaves it to the caller to drop the
  // packet and carry on.
  packet.intact = crc32(packet.data) == crc;
  return packet;
}

void write_failures(io::packet::output_stream& out) {
  write(out, command::failures);
  out.write_bytes(failures_tail, sizeof failures_tail);
}

void write_failures_rsp(io::packet::output_stream& out, std::span<const std::uint32_t> missing) {
  // The count written below is that of the shortened list, so it always matches the numbers that
  // follow.
  const auto listed = missing.first(std::min(missing.size(), max_listed));
  write(out, command::failures_rsp);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(listed.size()));
  for (std::uint32_t packet : listed) out.write<std::uint32_t>(packet);
}

std::vector<std::uint32_t> read_failures_rsp(io::packet::input_stream& in) {
  const auto count = in.read<std::uint32_t>();
  // Checked before the vector is allocated, so a false count cannot demand a huge one. Dividing
  // avoids overflow: 1073741825 * 4 wraps to 4 in 32 bits and would pass. With 12 bytes left, a
  // count of 3 is accepted and 4 is not.
  if (count > in.remaining() / 4) throw io::underflow();
  std::vector<std::uint32_t> listed(count);
  for (std::uint32_t& packet : listed) packet = in.read<std::uint32_t>();
  return listed;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  // Called with a null buffer, zlib returns the starting value for a checksum, so empty data gives
  // 0.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  crc = ::crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
  return static_cast<std::uint32_t>(crc);
}

}  // namespace kvnd::ferrycast::v1
