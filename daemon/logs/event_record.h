#pragma once
// One event of the event log: its 92-byte form in the ring file and its form
// on the wire (command replies and the download file).

#include <array>
#include <cstdint>
#include <string_view>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "daemon/core/event.h"

namespace kvnd {

struct event {
  static constexpr std::size_t size = 92;
  static constexpr std::size_t text_size = 80;
  static constexpr std::size_t wire_size = 4 + 1 + 1 + 4 + text_size;

  std::uint32_t time = 0;  // seconds since 1970-01-01 UTC
  std::uint32_t severity = 0;
  std::uint32_t category = 0;
  std::array<char, text_size> text{};  // zero-padded; no terminator at full length

  // The first 80 bytes of text, stamped with the current time.
  static event make(kvnd::severity level, kvnd::category kind, std::string_view text);
  std::string_view text_view() const;

  void encode(io::little_endian::output_stream& out) const;
  static event decode(io::little_endian::input_stream& in);
  // time, severity and category as single bytes, text with a 32-bit length.
  void write_wire(io::packet::output_stream& out) const;
};

}  // namespace kvnd
