#pragma once
// A position as the unit's files and commands carry it: signed millionths of
// a degree, east and north positive, longitude first.

#include <cstdint>
#include <vector>

namespace kvnd::geo {

struct geo_point {
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;

  friend bool operator==(const geo_point&, const geo_point&) = default;
};

using vertex_list = std::vector<geo_point>;

}  // namespace kvnd::geo
