#pragma once
// The shoreline's measure of distance: the great-circle distance between two
// positions on a sphere of radius 6378.137 km, through the dot product of
// their unit vectors. The database's scan and its index share it, so that
// both give the same kilometres to the last bit.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/geo/geo_point.h"

namespace kvnd::geo::sphere {

constexpr double pi = 3.141592653589793;
constexpr double earth_radius_km = 6378.137;

inline double radians(std::int64_t millionths) { return static_cast<double>(millionths) * pi / 180000000.0; }

struct unit_vector {
  double x, y, z;
};

inline unit_vector unit_of(const geo_point& p) {
  const double lon = radians(p.longitude);
  const double lat = radians(p.latitude);
  return {std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
}

inline double distance_km(const unit_vector& u, const unit_vector& v) {
  // Equal vectors can multiply out to a hair above 1, which acos turns into
  // NaN: a vessel sitting on a vertex would be "far from shore".
  const double dot = std::clamp(u.x * v.x + u.y * v.y + u.z * v.z, -1.0, 1.0);
  return std::acos(dot) * earth_radius_km;
}

}  // namespace kvnd::geo::sphere
