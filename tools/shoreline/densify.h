#pragma once
// Great-circle segments of a shoreline, on the sphere the unit measures on
// (radius 6378.137 km): their lengths, and points put in between so that no
// segment is longer than a limit.

#include "common/geo/geo_point.h"

namespace tarv::shoreline {

// Great-circle distance in km between two positions.
double segment_km(const kvnd::geo::geo_point& a, const kvnd::geo::geo_point& b);

// The longest segment between consecutive vertices, 0 for fewer than two.
double longest_segment_km(const kvnd::geo::vertex_list& segment);

// segment with points on the great circle between each pair of consecutive
// vertices that lie more than max_km apart, evenly spaced, so that no
// segment is longer than max_km once the points are rounded to millionths
// of a degree. The original vertices stay, in order.
kvnd::geo::vertex_list densified(const kvnd::geo::vertex_list& segment, double max_km);

}  // namespace tarv::shoreline
