#pragma once
// A result that carries as many whole records as fit the reply: an unsigned
// 32-bit count, then the records. Each is laid out apart first, so that one
// that does not fit what is left is left out with all after it, never cut.
//
//   write_whole_records(rs.out, 4096, [&](io::packet::output_stream& one) {
//     if (at == end) return false;
//     write_record(one, *at++);
//     return true;
//   });

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/io/output_stream.h"

namespace kvnd::multicommand {

// next(one) writes the next record into one and returns true, or returns
// false when there is none; a record holds at most Largest bytes.
template <std::size_t Largest, class Next>
void write_whole_records(io::packet::output_stream& out, Next&& next) {
  std::vector<std::uint8_t> body;
  std::uint32_t written = 0;
  const std::size_t room = out.remaining() >= 4 ? out.remaining() - 4 : 0;
  for (;;) {
    std::array<std::uint8_t, Largest> scratch;
    io::packet::output_stream one(scratch.data(), scratch.size());
    if (!next(one) || body.size() + one.written() > room) break;
    body.insert(body.end(), scratch.data(), scratch.data() + one.written());
    ++written;
  }
  out.write<std::uint32_t>(written);
  out.write_bytes(body.data(), body.size());
}

}  // namespace kvnd::multicommand
