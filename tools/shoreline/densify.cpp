#include "tools/shoreline/densify.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tarv::shoreline {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double earth_radius_km = 6378.137;

struct unit_vector {
  double x, y, z;
};

// The unit's own axes: (sin lon cos lat, sin lat, cos lon cos lat).
unit_vector to_unit(const kvnd::geo::geo_point& p) {
  const double lon = p.longitude * pi / 180000000.0;
  const double lat = p.latitude * pi / 180000000.0;
  return {std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
}

kvnd::geo::geo_point to_point(const unit_vector& u) {
  const double lat = std::atan2(u.y, std::hypot(u.x, u.z));
  const double lon = std::atan2(u.x, u.z);
  auto millionths = [](double radians) { return static_cast<std::int32_t>(std::lround(radians * 180000000.0 / pi)); };
  return {millionths(lon), millionths(lat)};
}

// The angle between two unit vectors, accurate for short arcs too (acos
// loses half its digits near 1).
double angle(const unit_vector& a, const unit_vector& b) {
  const double cx = a.y * b.z - a.z * b.y;
  const double cy = a.z * b.x - a.x * b.z;
  const double cz = a.x * b.y - a.y * b.x;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), a.x * b.x + a.y * b.y + a.z * b.z);
}

// The point a fraction t of the way from a to b along the great circle,
// omega being the angle between them.
unit_vector slerp(const unit_vector& a, const unit_vector& b, double omega, double t) {
  const double s = std::sin(omega);
  const double wa = std::sin((1 - t) * omega) / s;
  const double wb = std::sin(t * omega) / s;
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

}  // namespace

double segment_km(const kvnd::geo::geo_point& a, const kvnd::geo::geo_point& b) {
  return angle(to_unit(a), to_unit(b)) * earth_radius_km;
}

double longest_segment_km(const kvnd::geo::vertex_list& segment) {
  double longest = 0;
  for (std::size_t i = 1; i < segment.size(); ++i) longest = std::max(longest, segment_km(segment[i - 1], segment[i]));
  return longest;
}

kvnd::geo::vertex_list densified(const kvnd::geo::vertex_list& segment, double max_km) {
  if (!(max_km > 0)) throw std::invalid_argument("the longest segment must be a positive number of kilometres");
  kvnd::geo::vertex_list out;
  out.reserve(segment.size());
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (i > 0) {
      const kvnd::geo::geo_point& from = segment[i - 1];
      const kvnd::geo::geo_point& to = segment[i];
      const unit_vector a = to_unit(from);
      const unit_vector b = to_unit(to);
      const double omega = angle(a, b);
      const double km = omega * earth_radius_km;
      if (km > max_km) {
        if (omega > pi - 1e-9) throw std::runtime_error("a shoreline segment joins two antipodal points");
        // Rounding to millionths moves each point by up to 0.08 m: where that
        // makes a piece too long, cut the segment into one piece more.
        for (auto pieces = static_cast<std::size_t>(std::ceil(km / max_km));; ++pieces) {
          kvnd::geo::vertex_list between;
          kvnd::geo::geo_point last = from;
          bool fits = true;
          for (std::size_t k = 1; k < pieces && fits; ++k) {
            const kvnd::geo::geo_point p = to_point(slerp(a, b, omega, static_cast<double>(k) / pieces));
            fits = segment_km(last, p) <= max_km;
            between.push_back(p);
            last = p;
          }
          if (fits && segment_km(last, to) <= max_km) {
            out.insert(out.end(), between.begin(), between.end());
            break;
          }
        }
      }
    }
    out.push_back(segment[i]);
  }
  return out;
}

}  // namespace tarv::shoreline
