#pragma once
// Polygons of the geography: a ring of vertices and its bounding box widened
// by one millionth of a degree on every side, and the point-in-polygon test
// in integer arithmetic. A polygon of many vertices also keeps its edges by
// band of latitude, so that the test looks only at the edges of the point's
// band: the same answer as a walk round every edge, at a cost that does not
// grow with the number of vertices.

#include <cstdint>
#include <vector>

#include "common/geo/geo_point.h"

namespace kvnd::geo {

// The edges that reach into each of equal bands of latitude, from the
// lowest vertex's latitude up; edge i runs from vertex i to the next (the
// last to the first). Edges along a parallel are in none.
struct edge_bands {
  static constexpr std::size_t least_vertices = 32;         // fewer: no bands
  static constexpr std::size_t vertices_per_band = 4;       // at first
  static constexpr std::size_t max_entries_per_vertex = 4;  // more: fewer bands

  std::int64_t first_lat = 0;
  std::int64_t height = 1;           // millionths of a degree
  std::vector<std::uint32_t> start;  // band b's edges: edges[start[b]] up to edges[start[b + 1]]
  std::vector<std::uint32_t> edges;

  static edge_bands of(const vertex_list& vertices);
  bool empty() const { return start.empty(); }
};

struct polygon {
  // The box of the vertices widened by 1 on every side; all 0 without vertices.
  std::int32_t min_lon = 0;
  std::int32_t min_lat = 0;
  std::int32_t max_lon = 0;
  std::int32_t max_lat = 0;
  vertex_list vertices;  // the last vertex connects back to the first
  edge_bands bands;      // of the vertices, when there are many

  static polygon from_vertices(vertex_list vertices);
};

// Even-odd test with a ray towards east. A point left of the box by a whole
// turn (or right of it) is wrapped by 360 degrees first, so boxes across the
// 180th meridian work; a vertex latitude counts for the edge above it only.
bool point_in_polygon(const geo_point& point, const polygon& shape);

// The point's longitude as the test takes it: wrapped by a whole turn when it
// lies that far left or right of the shape's box.
inline std::int64_t longitude_for(std::int64_t lon, std::int32_t min_lon, std::int32_t max_lon) {
  constexpr std::int64_t half_turn = 180000000, full_turn = 360000000;
  if (min_lon <= -half_turn && lon >= min_lon + full_turn) return lon - full_turn;
  if (max_lon >= half_turn && lon <= max_lon - full_turn) return lon + full_turn;
  return lon;
}
inline std::int64_t longitude_for(const geo_point& point, const polygon& shape) {
  return longitude_for(point.longitude, shape.min_lon, shape.max_lon);
}

// A rectangle around a tested point in which every point has the same
// answer: no edge that counts there has an end latitude inside it, and each
// such edge lies wholly east or wholly west of it. Longitudes as
// longitude_for() gives them; lower ends included, upper ones not. Empty
// (nothing holds) until a test inside the shape's box fills it, and after a
// test from a point within an edge's span of longitudes.
struct answer_region {
  std::int64_t lon_lo = 0, lon_hi = 0, lat_lo = 0, lat_hi = 0;
  bool inside = false;

  bool holds(std::int64_t lon, std::int64_t lat) const {
    return lon >= lon_lo && lon < lon_hi && lat >= lat_lo && lat < lat_hi;
  }
};

// point_in_polygon(), and where its answer holds (for a point inside the
// box; region emptied otherwise).
bool point_in_polygon(const geo_point& point, const polygon& shape, answer_region& region);

}  // namespace kvnd::geo
