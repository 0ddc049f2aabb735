#include "common/geo/great_circle.h"

#include <cmath>
#include <numbers>

#include "common/geo/route.h"

namespace kvnd::geo {

namespace {

constexpr double earth_radius_m = 6371000.0;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

struct unit_vector {
  double x, y, z;
};

unit_vector vector_of(const fix& f) {
  const double lat = radians(f.latitude), lon = radians(f.longitude);
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// The angle between the two points seen from the Earth's centre.
double central_angle(const fix& from, const fix& to) {
  const double dlat = radians(to.latitude - from.latitude);
  const double dlon = radians(to.longitude - from.longitude);
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) + std::cos(radians(from.latitude)) *
                                                                 std::cos(radians(to.latitude)) * std::sin(dlon / 2) *
                                                                 std::sin(dlon / 2);
  return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

}  // namespace

double distance_m(const fix& from, const fix& to) { return earth_radius_m * central_angle(from, to); }

double bearing(const fix& from, const fix& to) {
  const double lat1 = radians(from.latitude), lat2 = radians(to.latitude);
  const double dlon = radians(to.longitude - from.longitude);
  const double y = std::sin(dlon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon);
  return std::fmod(degrees(std::atan2(y, x)) + 360.0, 360.0);
}

fix between(const fix& from, const fix& to, double fraction) {
  const double angle = central_angle(from, to);
  if (angle < 1e-12) return from;
  const double a = std::sin((1 - fraction) * angle) / std::sin(angle);
  const double b = std::sin(fraction * angle) / std::sin(angle);
  const unit_vector p = vector_of(from), q = vector_of(to);
  const double x = a * p.x + b * q.x, y = a * p.y + b * q.y, z = a * p.z + b * q.z;
  fix result;
  result.latitude = degrees(std::atan2(z, std::sqrt(x * x + y * y)));
  result.longitude = degrees(std::atan2(y, x));
  return result;
}

}  // namespace kvnd::geo
