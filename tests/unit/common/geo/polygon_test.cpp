// Point in polygon: the half-open edge rule, the longitude wrap and the box.

#include <gtest/gtest.h>

#include <limits>
#include <random>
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
  const polygon wedge =
      polygon::from_vertices({{-170 * deg, -80 * deg}, {170 * deg, 80 * deg}, {-170 * deg, 80 * deg}});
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

// Polygons of many vertices keep their edges by band of latitude; the test
// through the bands answers as the walk round every edge does, at every
// latitude of a vertex (where the half-open rule decides), on the band
// edges and anywhere in the box.
void expect_bands_answer_as_the_walk(const polygon& banded, std::mt19937& random, int& inside, int& outside) {
  polygon walked = banded;
  walked.bands = {};
  std::vector<std::int32_t> latitudes;
  for (const geo_point& v : banded.vertices) latitudes.push_back(v.latitude);
  for (std::size_t b = 0; b + 1 < banded.bands.start.size(); ++b) {
    latitudes.push_back(static_cast<std::int32_t>(banded.bands.first_lat + banded.bands.height * std::int64_t(b)));
  }
  std::uniform_int_distribution<std::int32_t> lon(banded.min_lon - 1, banded.max_lon + 1),
      lat(banded.min_lat - 1, banded.max_lat + 1);
  std::uniform_int_distribution<std::size_t> pick(0, latitudes.size() - 1);
  for (int i = 0; i < 2000; ++i) {
    const geo_point p{lon(random), i % 2 == 0 ? lat(random) : latitudes[pick(random)]};
    const bool expected = point_in_polygon(p, walked);
    ASSERT_EQ(point_in_polygon(p, banded), expected)
        << banded.vertices.size() << " vertices at " << p.longitude << "," << p.latitude;
    (expected ? inside : outside)++;
  }
}

TEST(polygon, edge_bands_answer_as_the_walk_round_every_edge) {
  std::mt19937 random(20260104);
  int inside = 0, outside = 0;
  for (int sides : {32, 33, 100, 1000, 5000}) {
    for (double jag : {0.01, 0.3}) {
      // A star around 10 E 40 N, its radius wobbling smoothly and jagged by
      // up to jag; some vertices on latitudes of whole tenths of a degree,
      // which others share.
      std::uniform_real_distribution<double> noise(-jag, jag);
      const double phase = noise(random);
      kvnd::geo::vertex_list ring;
      for (int i = 0; i < sides; ++i) {
        const double angle = 2 * 3.141592653589793 * i / sides;
        const double r = 0.8 + 0.1 * std::sin(7 * angle + phase) + noise(random) / 2;
        std::int32_t lat = 40 * deg + static_cast<std::int32_t>(3 * deg * r * std::sin(angle));
        if (i % 7 == 0) lat -= lat % 100000;
        ring.push_back({10 * deg + static_cast<std::int32_t>(5 * deg * r * std::cos(angle)), lat});
      }
      const polygon banded = polygon::from_vertices(ring);
      ASSERT_FALSE(banded.bands.empty()) << sides;
      if (jag < 0.1) {
        EXPECT_GE(banded.bands.start.size(), static_cast<std::size_t>(sides) / 8) << sides;
      }
      expect_bands_answer_as_the_walk(banded, random, inside, outside);
    }
  }
  // Edges that zigzag over the whole height would be in every band: such a
  // polygon keeps only a few, tall ones.
  kvnd::geo::vertex_list zigzag;
  for (int i = 0; i < 200; ++i) zigzag.push_back({i * 1000, i % 2 == 0 ? 0 : 10 * deg});
  zigzag.push_back({200 * 1000, -1 * deg});
  const polygon tall = polygon::from_vertices(zigzag);
  EXPECT_LE(tall.bands.start.size(), 5u);
  expect_bands_answer_as_the_walk(tall, random, inside, outside);
  EXPECT_GT(inside, 8000);
  EXPECT_GT(outside, 8000);
  EXPECT_TRUE(square(0, 0, deg, deg).bands.empty()) << "a few vertices are walked";
}

// Where an answer holds, every point has that answer: points drawn from the
// region of tests at random places (of polygons with and without bands, one
// across the 180th meridian) answer as the test did.
TEST(polygon, every_point_of_an_answer_region_has_the_answer) {
  std::mt19937 random(7);
  const std::vector<polygon> shapes = {
      polygon::from_vertices({{0, -10 * deg}, {10 * deg, 0}, {0, 10 * deg}, {-10 * deg, 0}}),
      square(179 * deg, -1 * deg, 181 * deg, 1 * deg),
      [&] {
        kvnd::geo::vertex_list ring;
        std::uniform_real_distribution<double> jag(0.7, 1.0);
        for (int i = 0; i < 500; ++i) {
          const double angle = 2 * 3.141592653589793 * i / 500;
          const double r = jag(random);
          ring.push_back({static_cast<std::int32_t>(12 * deg * r * std::cos(angle)),
                          50 * deg + static_cast<std::int32_t>(8 * deg * r * std::sin(angle))});
        }
        return polygon::from_vertices(ring);
      }(),
  };
  int filled = 0, tested = 0;
  for (const polygon& shape : shapes) {
    std::uniform_int_distribution<std::int32_t> lon(shape.min_lon - 10, shape.max_lon + 10),
        lat(shape.min_lat - 10, shape.max_lat + 10);
    for (int i = 0; i < 500; ++i) {
      geo_point p{lon(random), lat(random)};
      if (shape.max_lon > 180 * deg && i % 2 == 0) p.longitude -= 360 * deg;  // the same place, given west
      kvnd::geo::answer_region region;
      const bool inside = point_in_polygon(p, shape, region);
      ASSERT_EQ(inside, point_in_polygon(p, shape));
      ++tested;
      if (region.lon_lo >= region.lon_hi) continue;
      ++filled;
      EXPECT_EQ(region.inside, inside);
      ASSERT_TRUE(region.holds(kvnd::geo::longitude_for(p, shape), p.latitude));
      std::uniform_int_distribution<std::int64_t> x(region.lon_lo, region.lon_hi - 1),
          y(region.lat_lo, region.lat_hi - 1);
      for (int k = 0; k < 20; ++k) {
        const std::int64_t qx = x(random);
        // Given as the test would take it, or a whole turn away.
        const geo_point q{static_cast<std::int32_t>(qx > 180 * deg ? qx - 360 * deg : qx),
                          static_cast<std::int32_t>(y(random))};
        ASSERT_EQ(point_in_polygon(q, shape), inside)
            << "from " << p.longitude << "," << p.latitude << " to " << q.longitude << "," << q.latitude;
      }
    }
  }
  EXPECT_GT(filled, tested / 3) << "regions are found for most points in a box";
}

}  // namespace
