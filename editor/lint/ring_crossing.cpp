/*
 * Finds the first pair of non-neighbouring edges of a ring that meet, and roughly where.
 * first_crossing boxes each edge, merges the boxes of consecutive edges into runs and indexes the
 * runs in an R-tree. Edge pairs from runs whose boxes meet go through a box test and then the
 * exact integer test of segments_meet; where() computes a position in floating point only for the
 * pair that is returned.
 */
#include "editor/lint/ring_crossing.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace editor::lint {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using kvnd::geo::geo_point;

constexpr double micro = 1e-6;
constexpr std::size_t run_length = 8;

// The sign tells the side of line p-q on which r lies: 1 left, -1 right, 0 on the line. With p
// (0,0), q (1,0) and r (0,1) it is 1. The products need 64 bits, since two spans of 100 degrees
// already multiply to 10^16; integers keep the zero case exact.
int orientation(const geo_point& p, const geo_point& q, const geo_point& r) {
  const std::int64_t cross = (std::int64_t{q.longitude} - p.longitude) * (std::int64_t{r.latitude} - p.latitude) -
                             (std::int64_t{q.latitude} - p.latitude) * (std::int64_t{r.longitude} - p.longitude);
  return (cross > 0) - (cross < 0);
}

// Shows that r is on the segment p-q only when orientation has already given 0 for the three
// points.
bool within_box(const geo_point& p, const geo_point& q, const geo_point& r) {
  return std::min(p.longitude, q.longitude) <= r.longitude && r.longitude <= std::max(p.longitude, q.longitude) &&
         std::min(p.latitude, q.latitude) <= r.latitude && r.latitude <= std::max(p.latitude, q.latitude);
}

bool segments_meet(const geo_point& a, const geo_point& b, const geo_point& c, const geo_point& d) {
  const int o1 = orientation(a, b, c), o2 = orientation(a, b, d), o3 = orientation(c, d, a), o4 = orientation(c, d, b);
  // Covers proper crossings and an end touching the other edge at an angle. Edges along one line
  // have four zeros and fall through to the box tests.
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && within_box(a, b, c)) || (o2 == 0 && within_box(a, b, d)) || (o3 == 0 && within_box(c, d, a)) ||
         (o4 == 0 && within_box(c, d, b));
}

// Where edges a-b and c-d meet, roughly: the middle of the four ends for
// edges along one line.
crossing where(std::size_t i, std::size_t j, const geo_point& a, const geo_point& b, const geo_point& c,
               const geo_point& d) {
  const double dx1 = b.longitude - a.longitude, dy1 = b.latitude - a.latitude;
  const double dx2 = d.longitude - c.longitude, dy2 = d.latitude - c.latitude;
  const double denominator = dx1 * dy2 - dy1 * dx2;
  double x = (a.longitude + b.longitude + c.longitude + d.longitude) / 4.0;
  double y = (a.latitude + b.latitude + c.latitude + d.latitude) / 4.0;
  if (denominator != 0) {
    // t is the fraction of the way from a to b. For (0,0)-(4,4) and (0,4)-(4,0) it is -16 / -32 =
    // 0.5, which gives (2,2).
    const double t = ((c.longitude - a.longitude) * dy2 - (c.latitude - a.latitude) * dx2) / denominator;
    x = a.longitude + t * dx1;
    y = a.latitude + t * dy1;
  }
  return crossing{i + 1, j + 1, y * micro, x * micro};
}

using point = bg::model::point<std::int32_t, 2, bg::cs::cartesian>;
using box = bg::model::box<point>;

box edge_box(const geo_point& a, const geo_point& b) {
  return {point(std::min(a.longitude, b.longitude), std::min(a.latitude, b.latitude)),
          point(std::max(a.longitude, b.longitude), std::max(a.latitude, b.latitude))};
}

}  // namespace

std::optional<crossing> first_crossing(const kvnd::geo::vertex_list& ring) {
  const std::size_t n = ring.size();
  // In a triangle each edge neighbours both others, so no pair is left to test.
  if (n < 4) return std::nullopt;
  auto end_of = [&](std::size_t i) -> const geo_point& { return ring[i + 1 == n ? 0 : i + 1]; };
  std::vector<box> edge_boxes;
  edge_boxes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) edge_boxes.push_back(edge_box(ring[i], end_of(i)));
  // Runs of consecutive edges in the tree: a run's box is small where the
  // ring is smooth, and a tenth as many boxes are searched.
  const std::size_t runs = (n + run_length - 1) / run_length;
  std::vector<std::pair<box, std::size_t>> run_boxes;
  run_boxes.reserve(runs);
  for (std::size_t r = 0; r < runs; ++r) {
    box b = edge_boxes[r * run_length];
    for (std::size_t i = r * run_length + 1; i < std::min(n, (r + 1) * run_length); ++i) bg::expand(b, edge_boxes[i]);
    run_boxes.emplace_back(b, r);
  }
  const bgi::rtree<std::pair<box, std::size_t>, bgi::rstar<16>> tree(run_boxes.begin(), run_boxes.end());

  std::vector<std::pair<box, std::size_t>> near;
  for (std::size_t r = 0; r < runs; ++r) {
    // The runs from this one on whose boxes meet its box, in ring order.
    near.clear();
    // Runs before r are left out because their pairs with r were tested on their own turn; r
    // itself stays in, for crossings within the run.
    tree.query(bgi::intersects(run_boxes[r].first) && bgi::satisfies([&](const auto& v) { return v.second >= r; }),
               std::back_inserter(near));
    // The tree returns matches in no useful order. Sorting makes j rise for each i, so the first
    // hit is the one a plain walk over the pairs would find.
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (std::size_t i = r * run_length; i < std::min(n, (r + 1) * run_length); ++i) {
      for (const auto& [ignored, other] : near) {
        // Starting at i + 2 skips the edge itself and its successor: for i = 7 and run 1, j starts
        // at 9, not 8.
        for (std::size_t j = std::max(other * run_length, i + 2); j < std::min(n, (other + 1) * run_length); ++j) {
          // The first and last edges share the ring's first point, so they are neighbours too and
          // would always meet.
          if ((i == 0 && j == n - 1) || !bg::intersects(edge_boxes[i], edge_boxes[j])) continue;
          if (segments_meet(ring[i], end_of(i), ring[j], end_of(j)))
            return where(i, j, ring[i], end_of(i), ring[j], end_of(j));
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace editor::lint
