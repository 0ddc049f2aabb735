#include "daemon/mcmd/frame.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/io/error.h"
#include "common/not_found.h"

namespace kvnd::multicommand {

namespace {

struct frame_kind {
  std::uint8_t request;
  std::uint8_t reply;
  bool multi;
  bool answered;
  bool addressed;
};

constexpr frame_kind frame_kinds[] = {
    {multi_reply, 0x41, true, true, false},     {multi_silent, 0x41, true, false, false},
    {single_reply, 0x44, false, true, false},   {single_silent, 0x44, false, false, false},
    {addressed_reply, 0x4F, false, true, true}, {addressed_silent, 0x4F, false, false, true},
};

const frame_kind& kind_of(std::uint8_t type) {
  const auto found = std::find_if(std::begin(frame_kinds), std::end(frame_kinds),
                                  [&](const frame_kind& k) { return k.request == type; });
  if (found == std::end(frame_kinds)) throw frame_error(rejection::frame_type, "unexpected command code!");
  return *found;
}

enum address_kind : std::uint8_t { ethernet_address = 1, ipv4_address = 2 };

// Reads the address block and writes its echo; returns whether it names us.
bool read_address_block(io::packet::input_stream& in, io::packet::output_stream& out, const identity& own) {
  const auto kind = in.read<std::uint8_t>();
  switch (kind) {
    case ethernet_address: {
      const net::ethernet target = in.read_ethernet();
      // The echo swaps the roles: the requester becomes the reply's target and our own address
      // takes the second place.
      const net::ethernet requester = in.read_ethernet();
      out.write<std::uint8_t>(kind);
      out.write_ethernet(requester);
      out.write_ethernet(own.ethernet);
      return target == net::ethernet_broadcast || target == own.ethernet;
    }
    case ipv4_address: {
      // Read as a plain number because it may hold a network id or a broadcast value as well as
      // our address.
      const auto target = in.read<std::uint32_t>();
      const net::ipv4 requester = in.read_ipv4();
      out.write<std::uint8_t>(kind);
      out.write_ipv4(requester);
      out.write_ipv4(own.address);
      return addresses_unit(target, own);
    }
    default:
      return false;
  }
}

// Writes the result of a command that failed in place of what it wrote. The
// text is cut to the room that is left rather than losing the whole reply.
void write_failure(io::packet::output_stream& out, std::size_t start, std::uint8_t status, const std::string& text) {
  // Drops whatever the handler wrote before it failed. With 10 bytes left from start, the status
  // takes one and the text is cut to 9.
  out.truncate(start);
  out.write<std::uint8_t>(status);
  out.write_bytes(text.data(), std::min(text.size(), out.remaining()));
}

void count(rejection_counts* counted, rejection reason) {
  if (counted != nullptr) ++(*counted)[static_cast<std::size_t>(reason)];
}

void dispatch(request& rq, response& rs, const registry& commands, source_gate* gate, rejection_counts* counted) {
  const std::size_t start = rs.out.written();
  if (gate != nullptr && !gate->admits_code(rq.code, rq.sender)) {
    count(counted, rejection::source);
    write_failure(rs.out, start, failed_status, refusal_text(rq.sender));
    return;
  }
  try {
    commands.dispatch(rq, rs);
  } catch (const not_found&) {
    count(counted, rejection::unknown_code);
    write_failure(rs.out, start, unsupported_status,
                  "This device does not support requested multi-command (" + std::to_string(rq.code) + ")");
  } catch (const io::underflow& failure) {
    // The handler read past its payload: the payload is short for the code.
    count(counted, rejection::short_payload);
    write_failure(rs.out, start, failed_status, failure.what());
  } catch (const std::exception& failure) {
    write_failure(rs.out, start, failed_status, failure.what());
  }
}

void execute_list(io::packet::input_stream& in, std::uint8_t version, net::ipv4 sender, const registry& commands,
                  response& rs, source_gate* gate, rejection_counts* counted) {
  const auto count = in.read<std::uint8_t>();
  rs.out.write<std::uint8_t>(count);
  for (unsigned i = 0; i < count; ++i) {
    request rq;
    rq.sender = sender;
    if (version == 0) {
      rq.code = in.read<std::uint8_t>();
    } else {
      rq.code = in.read<std::uint16_t>();
      rs.out.write<std::uint16_t>(rq.code);
    }
    const auto length = in.read<std::uint16_t>();
    auto result_length = rs.out.reserve<std::uint16_t>();
    const std::size_t result_start = rs.out.written();
    rq.payload = in.sub_stream(length);
    rs.result_start = result_start;
    dispatch(rq, rs, commands, gate, counted);
    result_length.set(static_cast<std::uint16_t>(rs.out.written() - result_start));
  }
}

// Entries addressed to us run their command list; the others answer with an
// empty list. Returns whether any entry was addressed to us.
bool execute_entries(io::packet::input_stream& in, std::uint8_t version, net::ipv4 sender, const identity& own,
                     const registry& commands, response& rs, source_gate* gate, rejection_counts* counted) {
  const auto entries = in.read<std::uint8_t>();
  rs.out.write<std::uint8_t>(entries);
  bool any = false;
  for (unsigned i = 0; i < entries; ++i) {
    const auto targets = in.read<std::uint8_t>();
    bool ours = false;
    for (unsigned t = 0; t < targets; ++t) ours = addresses_unit(in.read<std::uint32_t>(), own) || ours;
    const auto length = in.read<std::uint16_t>();
    auto body = in.sub_stream(length);
    if (ours) {
      execute_list(body, version, sender, commands, rs, gate, counted);
      any = true;
    } else {
      rs.out.write<std::uint8_t>(0);
    }
  }
  return any;
}

}  // namespace

bool addresses_unit(std::uint32_t target, const identity& own) {
  const std::uint32_t address = own.address.value();
  // With mask 0xFFFFFF00, an address ending in 0x14 gives a broadcast ending in 0xFF.
  const std::uint32_t subnet_broadcast = address | ~own.mask.value();
  // The checks against 0 keep unset values from matching, so a target of 0 never names the unit.
  return (own.network_id != 0 && target == own.network_id) || (address != 0 && target == address) ||
         (subnet_broadcast != 0 && target == subnet_broadcast) || target == 0xFFFFFFFF;
}

outcome process(std::span<const std::uint8_t> datagram, net::ipv4 sender, const identity& own, const registry& commands,
                response& rs, source_gate* gate, rejection_counts* counted) {
  io::packet::input_stream in(datagram);
  const auto version = in.read<std::uint8_t>();
  if (version > 2) throw frame_error(rejection::version, "unexpected multicommand version received");
  rs.out.write<std::uint8_t>(version);

  outcome result;
  result.type = in.read<std::uint8_t>();
  const frame_kind& kind = kind_of(result.type);
  rs.out.write<std::uint8_t>(kind.reply);

  if (version == 2) rs.out.write<std::uint16_t>(in.read<std::uint16_t>());
  if (kind.addressed && !read_address_block(in, rs.out, own)) return result;

  bool addressed = true;
  if (kind.multi) {
    addressed = execute_entries(in, version, sender, own, commands, rs, gate, counted);
  } else {
    execute_list(in, version, sender, commands, rs, gate, counted);
  }
  result.reply = addressed && kind.answered;
  return result;
}

rejection reason_of(const std::exception& failure, std::size_t size) {
  if (size == 0) return rejection::empty;
  if (const auto* refused = dynamic_cast<const frame_error*>(&failure)) return refused->reason;
  return rejection::short_frame;  // io::underflow: nothing else is thrown
}

}  // namespace kvnd::multicommand
