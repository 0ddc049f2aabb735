/*
 * Turns command lists into request datagrams and reply datagrams back into results. A received
 * datagram can first be matched by reply_transaction, which looks at the header alone, and then
 * read whole by parse_reply. The data of each result goes on to after_status or expect_empty,
 * which leave the judgement to the shared multicommand code.
 */
#include "fleet/protocol/frame.h"

#include "common/io/output_stream.h"
#include "fleet/protocol/unit_codes.h"

namespace fleet::protocol {

namespace {

constexpr std::uint8_t frame_version = 2;
constexpr std::uint8_t request_type = 0x43;
constexpr std::uint8_t reply_type = 0x44;

}  // namespace

bytes request_frame(std::uint16_t transaction, std::span<const command> commands) {
  // Five header bytes (version, type, two of transaction, count), then four for each command's
  // code and length: one command with an 8-byte payload makes 5 + 4 + 8 = 17.
  std::size_t size = 5;
  for (const command& c : commands) size += 4 + c.payload.size();
  // The count travels in one byte, hence 255; the datagram limit also keeps every payload length
  // within its 16 bits.
  if (size > max_datagram || commands.size() > 255) throw std::length_error("command frame too large");
  bytes frame(size);
  io::packet::output_stream out(frame.data(), frame.size());
  out.write<std::uint8_t>(frame_version);
  out.write<std::uint8_t>(request_type);
  out.write<std::uint16_t>(transaction);
  out.write<std::uint8_t>(static_cast<std::uint8_t>(commands.size()));
  for (const command& c : commands) {
    out.write<std::uint16_t>(c.code);
    out.write<std::uint16_t>(static_cast<std::uint16_t>(c.payload.size()));
    out.write_bytes(c.payload.data(), c.payload.size());
  }
  return frame;
}

std::optional<std::uint16_t> reply_transaction(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < 5 || datagram[0] != frame_version || datagram[1] != reply_type) return std::nullopt;
  // High byte first: 0x01, 0x02 gives 258.
  return static_cast<std::uint16_t>(datagram[2] << 8 | datagram[3]);
}

reply parse_reply(std::span<const std::uint8_t> datagram) {
  io::packet::input_stream in(datagram);
  in.expect<std::uint8_t>(frame_version);
  in.expect<std::uint8_t>(reply_type);
  reply r;
  r.transaction = in.read<std::uint16_t>();
  const auto count = in.read<std::uint8_t>();
  for (unsigned i = 0; i < count; ++i) {
    result one;
    one.code = in.read<std::uint16_t>();
    const auto length = in.read<std::uint16_t>();
    const auto data = in.sub_stream(length).rest();
    one.data.assign(data.begin(), data.end());
    r.results.push_back(std::move(one));
  }
  return r;
}

io::packet::input_stream after_status(const result& r) { return kvnd::multicommand::after_status(r.data); }

void expect_empty(const result& r) { kvnd::multicommand::no_result(r.data); }

void put_u32(bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The cast keeps the two's complement bits: -1 is sent as FF FF FF FF.
void put_i32(bytes& out, std::int32_t value) { put_u32(out, static_cast<std::uint32_t>(value)); }

}  // namespace fleet::protocol
