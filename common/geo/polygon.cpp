#include "common/geo/polygon.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kvnd::geo {

namespace {
constexpr std::int64_t full_turn = 360000000;
constexpr std::int64_t half_turn = 180000000;
}  // namespace

polygon polygon::from_vertices(vertex_list vertices) {
  polygon shape;
  if (!vertices.empty()) {
    // The box starts inside out, so the first vertex sets all four sides.
    shape.min_lon = shape.min_lat = std::numeric_limits<std::int32_t>::max();
    shape.max_lon = shape.max_lat = std::numeric_limits<std::int32_t>::min();
    for (const geo_point& v : vertices) {
      shape.min_lon = std::min(shape.min_lon, v.longitude);
      shape.min_lat = std::min(shape.min_lat, v.latitude);
      shape.max_lon = std::max(shape.max_lon, v.longitude);
      shape.max_lat = std::max(shape.max_lat, v.latitude);
    }
    // Widened in 64 bits and kept at the ends of the range.
    auto widen = [](std::int32_t value, int by) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(
          std::int64_t{value} + by, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    shape.min_lon = widen(shape.min_lon, -1);
    shape.min_lat = widen(shape.min_lat, -1);
    shape.max_lon = widen(shape.max_lon, 1);
    shape.max_lat = widen(shape.max_lat, 1);
  }
  shape.vertices = std::move(vertices);
  return shape;
}

bool point_in_polygon(const geo_point& point, const polygon& shape) {
  std::int64_t x = point.longitude;
  const std::int64_t y = point.latitude;
  if (shape.min_lon <= -half_turn && x >= shape.min_lon + full_turn) {
    x -= full_turn;
  } else if (shape.max_lon >= half_turn && x <= shape.max_lon - full_turn) {
    // With a box up to 181000001, a point at -179500000 becomes 180500000 and can be compared with
    // the vertices directly.
    x += full_turn;
  }
  if (x < shape.min_lon || x > shape.max_lon || y < shape.min_lat || y > shape.max_lat) return false;

  const vertex_list& v = shape.vertices;
  // Fewer than three vertices enclose no area. This also rejects the point 0, 0, which passes the
  // all-zero box of an empty polygon.
  if (v.size() < 3) return false;
  bool inside = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const geo_point& a = v[i];
    const geo_point& b = v[(i + 1) % v.size()];
    // A level edge is never crossed by a level ray, and skipping it keeps the divisor below from
    // being 0.
    if (a.latitude == b.latitude) continue;
    const geo_point& lo = a.latitude < b.latitude ? a : b;
    const geo_point& hi = a.latitude < b.latitude ? b : a;
    if (y < lo.latitude || y >= hi.latitude) continue;
    // Both ends are at or west of the point, so the ray cannot meet the edge and the division is
    // spared.
    if (x >= lo.longitude && x >= hi.longitude) continue;
    // The product takes 128 bits: vertices of a damaged file may lie
    // anywhere in the 32-bit range, where 64 bits overflow.
    const auto crossing = static_cast<std::int64_t>(
        lo.longitude + (static_cast<__int128>(y - lo.latitude) * (std::int64_t{hi.longitude} - lo.longitude)) /
                           (std::int64_t{hi.latitude} - lo.latitude));
    // For an edge from 0, 0 to 10, 10 and y = 5 the crossing is 5: x = 4 toggles, x = 5 does not.
    // On an upright square the west side thus counts as inside and the east side as outside.
    if (x < crossing) inside = !inside;
  }
  return inside;
}

}  // namespace kvnd::geo
