#pragma once
// Polygons of the geography: a ring of vertices and its bounding box widened
// by one millionth of a degree on every side, and the point-in-polygon test
// in integer arithmetic.

#include <cstdint>

#include "common/geo/geo_point.h"

namespace kvnd::geo {

struct polygon {
  // The box of the vertices widened by 1 on every side; all 0 without vertices.
  std::int32_t min_lon = 0;
  std::int32_t min_lat = 0;
  std::int32_t max_lon = 0;
  std::int32_t max_lat = 0;
  vertex_list vertices;  // the last vertex connects back to the first

  static polygon from_vertices(vertex_list vertices);
};

// Even-odd test with a ray towards east. A point left of the box by a whole
// turn (or right of it) is wrapped by 360 degrees first, so boxes across the
// 180th meridian work; a vertex latitude counts for the edge above it only.
bool point_in_polygon(const geo_point& point, const polygon& shape);

}  // namespace kvnd::geo
