// The self-crossing test through the R-tree of edge boxes finds the pair a
// walk over every pair of edges finds first: on rings that do not cross, on
// rings that cross, touch or fold back on themselves, with vertices on a
// coarse grid (so that edges meet at ends and run along one another).

#include "editor/lint/ring_crossing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace {

using kvnd::geo::geo_point;
using kvnd::geo::vertex_list;

int orientation(const geo_point& p, const geo_point& q, const geo_point& r) {
  const std::int64_t cross = (std::int64_t{q.longitude} - p.longitude) * (std::int64_t{r.latitude} - p.latitude) -
                             (std::int64_t{q.latitude} - p.latitude) * (std::int64_t{r.longitude} - p.longitude);
  return (cross > 0) - (cross < 0);
}

bool on_box(const geo_point& p, const geo_point& q, const geo_point& r) {
  return std::min(p.longitude, q.longitude) <= r.longitude && r.longitude <= std::max(p.longitude, q.longitude) &&
         std::min(p.latitude, q.latitude) <= r.latitude && r.latitude <= std::max(p.latitude, q.latitude);
}

bool meet(const geo_point& a, const geo_point& b, const geo_point& c, const geo_point& d) {
  const int o1 = orientation(a, b, c), o2 = orientation(a, b, d), o3 = orientation(c, d, a), o4 = orientation(c, d, b);
  return (o1 != o2 && o3 != o4) || (o1 == 0 && on_box(a, b, c)) || (o2 == 0 && on_box(a, b, d)) ||
         (o3 == 0 && on_box(c, d, a)) || (o4 == 0 && on_box(c, d, b));
}

// Every pair of edges i < j that are not neighbours, in order; those that
// keep(i, j) only.
template <class Keep>
std::optional<std::pair<std::size_t, std::size_t>> walked(const vertex_list& ring, Keep keep) {
  const std::size_t n = ring.size();
  if (n < 4) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      if ((i == 0 && j == n - 1) || !keep(i, j)) continue;
      if (meet(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n])) return std::pair{i + 1, j + 1};
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> walked(const vertex_list& ring) {
  return walked(ring, [](std::size_t, std::size_t) { return true; });
}

TEST(ring_crossing, finds_the_pair_a_walk_over_every_pair_finds_first) {
  std::mt19937 random(11);
  int crossing = 0, clean = 0;
  for (int ring_number = 0; ring_number < 600; ++ring_number) {
    vertex_list ring;
    const int n = 4 + ring_number % 60;
    if (ring_number % 3 == 0) {
      // A star that does not cross itself, now and then with a spike
      // folded back across its neighbours.
      std::uniform_real_distribution<double> radius(0.5, 1.0);
      for (int i = 0; i < n; ++i) {
        const double angle = 2 * 3.141592653589793 * i / n;
        const double r = i == n / 2 && ring_number % 2 == 0 ? -0.3 : radius(random);
        ring.push_back({static_cast<std::int32_t>(1000000 * r * std::cos(angle)),
                        static_cast<std::int32_t>(1000000 * r * std::sin(angle))});
      }
    } else {
      // Random points on a coarse grid: crossings, touching ends, edges
      // along one another.
      std::uniform_int_distribution<std::int32_t> cell(0, ring_number % 2 == 0 ? 6 : 1000);
      for (int i = 0; i < n; ++i) {
        const geo_point p{cell(random) * 1000, cell(random) * 1000};
        if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
      }
      while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
    }
    const auto expected = walked(ring);
    const auto found = editor::lint::first_crossing(ring);
    ASSERT_EQ(found.has_value(), expected.has_value()) << "ring " << ring_number;
    if (!expected) {
      ++clean;
      continue;
    }
    ++crossing;
    EXPECT_EQ(found->first, expected->first) << "ring " << ring_number;
    EXPECT_EQ(found->second, expected->second) << "ring " << ring_number;
  }
  EXPECT_GT(crossing, 200);
  EXPECT_GT(clean, 100);
}

// A large ring that does not cross itself, and the same with one vertex
// moved across it: only the two edges at that vertex can meet others, so
// the walk over their pairs alone gives the first pair.
TEST(ring_crossing, a_ring_of_100000_vertices) {
  vertex_list ring;
  for (int i = 0; i < 100000; ++i) {
    const double angle = 2 * 3.141592653589793 * i / 100000;
    const double r = 1 + 0.05 * std::sin(37 * angle);
    ring.push_back({static_cast<std::int32_t>(10000000 * r * std::cos(angle)),
                    static_cast<std::int32_t>(10000000 * r * std::sin(angle))});
  }
  EXPECT_FALSE(editor::lint::first_crossing(ring));

  ring[50000] = {12000000, 300};
  const auto expected =
      walked(ring, [](std::size_t i, std::size_t j) { return i == 49999 || i == 50000 || j == 49999 || j == 50000; });
  ASSERT_TRUE(expected);
  const auto found = editor::lint::first_crossing(ring);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, expected->first);
  EXPECT_EQ(found->second, expected->second);
}

}  // namespace
