#pragma once
// Whether a polygon's ring crosses itself: the first pair of its edges that
// meet (cross, touch or overlap), as a walk over every pair would find it
// (edge i before edge j > i + 1, neighbours apart). The boxes of runs of
// eight consecutive edges go into a packed R-tree (Boost.Geometry), and each
// edge is tested only against the edges of the runs whose boxes meet its
// run's and whose own boxes meet its own: O(n log n) and the pairs of
// meeting boxes, instead of every pair.

#include <cstddef>
#include <optional>

#include "common/geo/geo_point.h"

namespace editor::lint {

struct crossing {
  std::size_t first, second;   // edges, numbered from 1
  double latitude, longitude;  // where, roughly, in degrees
};

// ring: without repeated neighbours or a closing copy of the first point.
std::optional<crossing> first_crossing(const kvnd::geo::vertex_list& ring);

}  // namespace editor::lint
