#pragma once
// Distances on the unit's sphere (radius 6378.137 km) from a position to a
// great-circle arc, written apart from the daemon's code: the truth that the
// shoreline accuracy test and benchmark hold the shoreline database to.

#include <algorithm>
#include <cmath>

#include "common/geo/geo_point.h"

namespace tarv::testing::sphere {

constexpr double pi = 3.141592653589793;
constexpr double radius_km = 6378.137;

struct vec {
  double x, y, z;
};
inline vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec operator*(double k, vec a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec cross(vec a, vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm(vec a) { return std::sqrt(dot(a, a)); }
// The angle between two unit vectors, accurate for short arcs too.
inline double angle(vec a, vec b) { return std::atan2(norm(cross(a, b)), dot(a, b)); }

inline vec unit_of(const kvnd::geo::geo_point& p) {
  const double lat = p.latitude * pi / 180e6, lon = p.longitude * pi / 180e6;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// An arc between two vertices, with the normal of its great circle (a x b,
// normalised; zero for a degenerate arc).
struct arc {
  vec a, b, normal;
};

inline arc arc_between(const kvnd::geo::geo_point& from, const kvnd::geo::geo_point& to) {
  const vec a = unit_of(from), b = unit_of(to);
  const vec n = cross(a, b);
  const double length = norm(n);
  return {a, b, length > 0 ? (1 / length) * n : vec{0, 0, 0}};
}

// Km from p to the arc: to the foot of the perpendicular on the great
// circle when it falls between the ends, else to the nearer end.
inline double arc_km(const vec& p, const arc& s) {
  const double ends = std::min(angle(p, s.a), angle(p, s.b));
  if (norm(s.normal) == 0) return ends * radius_km;
  const double off_plane = dot(p, s.normal);
  const vec foot = p - off_plane * s.normal;
  if (dot(cross(s.a, foot), s.normal) >= 0 && dot(cross(foot, s.b), s.normal) >= 0) {
    return std::min(ends, std::atan2(std::abs(off_plane), norm(foot))) * radius_km;
  }
  return ends * radius_km;
}

}  // namespace tarv::testing::sphere
