#pragma once
// Why the unit's command endpoint refused a datagram, or one command of one,
// and the counters of each reason that read_command_rejections tells.
//
// A datagram refused as empty, for its version, its frame type or as short
// is dropped without reply. A refused command is answered with the error
// result: 0x80 for a code without handler, 0x81 "underflow" for a payload
// shorter than its command reads, 0x81 "Not permitted from <address>" for a
// command its sender may not send; the rest of its datagram runs.
//
// The result of read_command_rejections, after its status byte 0: an
// unsigned 8-bit number of reasons, then the counter of each (unsigned
// 64-bit, since the unit started) in the order of the enumeration. A later
// unit may tell more reasons after these; a reader takes those it knows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::multicommand {

enum class rejection : std::uint8_t {
  empty,          // a datagram without bytes
  version,        // a version above 2
  frame_type,     // a frame type not in the table
  short_frame,    // a header, address block or list shorter than it says
  unknown_code,   // a command code without handler
  short_payload,  // a payload shorter than its command reads
  source,         // a command whose class its sender may not send
};
inline constexpr std::size_t rejection_kinds = 7;

using rejection_counts = std::array<std::uint64_t, rejection_kinds>;

// The reason's name as tarvctl shows it ("short for its code"), and as a
// JSON key ("short_payload"); "reason N" and "reason_N" past the known ones.
std::string rejection_name(std::size_t reason);
std::string rejection_key(std::size_t reason);

void write_rejections(io::packet::output_stream& out, const rejection_counts& counts);
// The counters as the unit sent them, one per reason it knows.
std::vector<std::uint64_t> read_rejections(io::packet::input_stream& in);

}  // namespace kvnd::multicommand
