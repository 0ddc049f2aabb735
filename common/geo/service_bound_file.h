#pragma once
// The service bound file of one service area: a list of polygon records in one
// of four layouts, told apart by the first four bytes. All integers are
// little-endian. Records hold the values as the file holds them; the
// geography manager builds its polygons from them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/geo/geo_point.h"

namespace kvnd::geo {

// One row of a polygon's transmit parameter table: the bit rate, then four
// code bytes that only the modem control interprets.
struct switching_entry {
  std::uint32_t bit_rate = 0;
  std::array<std::uint8_t, 4> codes{};

  friend bool operator==(const switching_entry&, const switching_entry&) = default;
};

struct bound_record {
  std::uint32_t id = 0;  // 0, like name and switching, in the plain layouts
  std::string name;
  vertex_list vertices;
  std::vector<switching_entry> switching;

  friend bool operator==(const bound_record&, const bound_record&) = default;
};

enum class bound_layout {
  headerless,  // the count comes first; plain records
  sbm_0,       // "SBM", version byte 0; plain records
  sbm_1,       // "SBM", version byte 1; extended records (what the editor writes)
  magic,       // 0x76543210; extended records
};

struct service_bound_file {
  bound_layout layout = bound_layout::sbm_1;
  std::vector<bound_record> bounds;
};

// Throws "unexpected service bound file format" for "SBM" with a version byte
// of 2 or more, and io::underflow when the data ends before what it announces.
service_bound_file read_service_bound_file(std::span<const std::uint8_t> data);

// The plain layouts drop each record's id, name and switching table.
std::vector<std::uint8_t> write_service_bound_file(const std::vector<bound_record>& bounds,
                                                   bound_layout layout = bound_layout::sbm_1);

}  // namespace kvnd::geo
