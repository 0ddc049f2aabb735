#pragma once
// The fleet's command frames: version 2 of the command protocol, type 0x43
// (one command list, reply wanted), whose transaction identifier the unit
// echoes, so that one socket can have requests open to thousands of units at
// once and still match every reply. Codes are 16 bits wide in this version.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/mcmd/reply_status.h"

namespace fleet::protocol {

using bytes = std::vector<std::uint8_t>;

// The largest datagram a unit reads or sends.
constexpr std::size_t max_datagram = 1468;

struct command {
  std::uint16_t code = 0;
  bytes payload;
};

struct result {
  std::uint16_t code = 0;
  bytes data;
};

struct reply {
  std::uint16_t transaction = 0;
  std::vector<result> results;
};

// The request datagram; std::length_error when it would not fit one datagram.
bytes request_frame(std::uint16_t transaction, std::span<const command> commands);

// The transaction identifier of a datagram that is a version-2 reply of type
// 0x44; nothing for anything else.
std::optional<std::uint16_t> reply_transaction(std::span<const std::uint8_t> datagram);
// The whole reply; io::underflow when a length runs past the datagram.
reply parse_reply(std::span<const std::uint8_t> datagram);

// A command the unit answered with its error result: unsupported (0x80,
// with the unit's text) or failed (0x81, with the failure's text).
using unit_error = kvnd::multicommand::command_failure;

// A result that begins with a status byte: what follows a success (the
// protocol's one reading of it). Throws unit_error for an error result,
// kvnd::multicommand::bad_response for an empty one.
io::packet::input_stream after_status(const result& r);
// The same for results that carry no status byte on success (empty).
void expect_empty(const result& r);

// Big-endian payload building.
void put_u32(bytes& out, std::uint32_t value);
void put_i32(bytes& out, std::int32_t value);

}  // namespace fleet::protocol
