// Point in polygon: the half-open edge rule, the longitude wrap and the box.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/geo/polygon.h"

namespace {

using kvnd::geo::geo_point;
using kvnd::geo::point_in_polygon;
using kvnd::geo::polygon;

constexpr std::int32_t deg = 1000000;

polygon square(std::int32_t min_lon, std::int32_t min_lat, std::int32_t max_lon, std::int32_t max_lat) {
  return polygon::from_vertices({{min_lon, min_lat}, {max_lon, min_lat}, {max_lon, max_lat}, {min_lon, max_lat}});
}

TEST(polygon, box_is_widened_by_one) {
  const polygon p = square(-10 * deg, -5 * deg, 10 * deg, 5 * deg);
  EXPECT_EQ(p.min_lon, -10 * deg - 1);
  EXPECT_EQ(p.min_lat, -5 * deg - 1);
  EXPECT_EQ(p.max_lon, 10 * deg + 1);
  EXPECT_EQ(p.max_lat, 5 * deg + 1);
  const polygon empty = polygon::from_vertices({});
  EXPECT_EQ(empty.min_lon, 0);
  EXPECT_EQ(empty.max_lat, 0);
}

TEST(polygon, point_in_polygon_cases) {
  const polygon sq = square(-10 * deg, -10 * deg, 10 * deg, 10 * deg);
  // A diamond: vertices at the latitude of the test ray (0) on both sides.
  const polygon diamond = polygon::from_vertices({{0, -10 * deg}, {10 * deg, 0}, {0, 10 * deg}, {-10 * deg, 0}});
  // A box from 179 to 181 degrees east (the file may carry 181).
  const polygon across = square(179 * deg, -1 * deg, 181 * deg, 1 * deg);
  // The same place given from -181 to -179 degrees.
  const polygon across_west = square(-181 * deg, -1 * deg, -179 * deg, 1 * deg);
  const polygon two_vertices = polygon::from_vertices({{0, 0}, {10 * deg, 10 * deg}});

  struct pip_case {
    const char* name;
    const polygon& shape;
    geo_point point;
    bool inside;
  };
  const pip_case cases[] = {
      {"square_centre", sq, {0, 0}, true},
      {"square_left_edge_in", sq, {-10 * deg, 0}, true},
      {"square_right_edge_out", sq, {10 * deg, 0}, false},
      {"square_bottom_edge_in", sq, {0, -10 * deg}, true},
      {"square_top_edge_out", sq, {0, 10 * deg}, false},
      {"square_outside_box", sq, {11 * deg, 0}, false},
      {"square_just_inside_right", sq, {10 * deg - 1, 5 * deg}, true},
      {"ray_through_vertex_counted_once", diamond, {-5 * deg, 0}, true},
      {"ray_through_vertex_left_of_shape", diamond, {-10 * deg, 0}, true},
      {"diamond_outside_corner", diamond, {8 * deg, 8 * deg}, false},
      {"across_180_east_side", across, {179 * deg + deg / 2, 0}, true},
      {"across_180_wrapped_west", across, {-179 * deg - deg / 2, 0}, true},
      {"across_180_wrapped_outside", across, {-178 * deg, 0}, false},
      {"across_minus_180_wrapped_east", across_west, {179 * deg + deg / 2, 0}, true},
      {"across_minus_180_west_side", across_west, {-179 * deg - deg / 2, 0}, true},
      {"two_vertices_never_contain", two_vertices, {5 * deg, 5 * deg}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(point_in_polygon(c.point, c.shape), c.inside) << c.name;
  }
}

TEST(polygon, crossing_uses_64_bit_products_and_truncates) {
  // A long slanted edge: the intermediate product exceeds 32 bits.
  const polygon wedge = polygon::from_vertices({{-170 * deg, -80 * deg}, {170 * deg, 80 * deg}, {-170 * deg, 80 * deg}});
  EXPECT_TRUE(point_in_polygon({-100 * deg, 50 * deg}, wedge));
  EXPECT_FALSE(point_in_polygon({100 * deg, -50 * deg}, wedge));
  // On the slanted edge itself: xi computed exactly, x < xi is false.
  EXPECT_FALSE(point_in_polygon({0, 0}, wedge));
  EXPECT_TRUE(point_in_polygon({-1, 0}, wedge));
}

TEST(polygon, vertices_at_the_ends_of_the_range_do_not_overflow) {
  // Only a damaged file holds such vertices; the test must still answer.
  constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t high = std::numeric_limits<std::int32_t>::max();
  const polygon wide = polygon::from_vertices({{low, low}, {high, high}, {low, high}});
  EXPECT_TRUE(point_in_polygon({-1000, 0}, wide));
  EXPECT_FALSE(point_in_polygon({high, low + 1}, wide));
}

}  // namespace
