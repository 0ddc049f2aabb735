#pragma once
// The paging walk over a ring that the log read commands share: a start age
// (negative counts back from the newest, -1 being the newest) and a count
// (negative walks backwards, newest first).

#include <cstdint>
#include <optional>
#include <vector>

#include "common/io/output_stream.h"

namespace kvnd {

template <class Ring>
auto read_page(const Ring& ring, std::int32_t start, std::int32_t count) {
  using record = typename decltype(ring.read_at(0))::value_type;
  std::vector<record> page;
  std::int64_t from = start;
  if (from < 0) from += ring.record_count();
  const std::int64_t step = count < 0 ? -1 : 1;
  const std::int64_t wanted = count < 0 ? -static_cast<std::int64_t>(count) : count;
  for (std::int64_t i = 0; i < wanted; ++i) {
    const std::optional<record> found = ring.read_at(from + step * i);
    if (!found) break;
    page.push_back(*found);
  }
  return page;
}

// The result of a read command: status 0, the number of records returned,
// for a backward walk also the number of records in the log, then the
// records in their wire form.
template <class Ring>
void write_page(const Ring& ring, std::int32_t start, std::int32_t count, io::packet::output_stream& out) {
  const auto page = read_page(ring, start, count);
  out.write<std::uint8_t>(0);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(page.size()));
  if (count < 0) out.write<std::uint32_t>(ring.record_count());
  for (const auto& record : page) record.write_wire(out);
}

}  // namespace kvnd
