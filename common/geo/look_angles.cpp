#include "common/geo/look_angles.h"

#include <cmath>
#include <numbers>

namespace kvnd::geo {

namespace {

// WGS84, and the radius of the geostationary orbit, in kilometres.
constexpr double equatorial_radius = 6378.137;
constexpr double flattening = 1 / 298.257223563;
constexpr double eccentricity_squared = flattening * (2 - flattening);
constexpr double orbit_radius = 42164.172;

constexpr double radians = std::numbers::pi / 180;

}  // namespace

double normalized_degrees(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d >= 360.0 ? 0.0 : d;
}

look_angles look_at_degrees(double latitude, double longitude, double heading, double satellite_longitude) {
  const double phi = latitude * radians;
  const double lambda = longitude * radians;
  const double sin_phi = std::sin(phi), cos_phi = std::cos(phi);
  const double sin_lambda = std::sin(lambda), cos_lambda = std::cos(lambda);
  // The observer and the satellite in Earth-centred, Earth-fixed axes.
  const double n = equatorial_radius / std::sqrt(1 - eccentricity_squared * sin_phi * sin_phi);
  const double ox = n * cos_phi * cos_lambda, oy = n * cos_phi * sin_lambda,
               oz = n * (1 - eccentricity_squared) * sin_phi;
  const double s = satellite_longitude * radians;
  const double dx = orbit_radius * std::cos(s) - ox, dy = orbit_radius * std::sin(s) - oy, dz = -oz;
  // The line of sight in the observer's east, north and up (along the
  // ellipsoid's normal).
  const double east = -sin_lambda * dx + cos_lambda * dy;
  const double north = -sin_phi * cos_lambda * dx - sin_phi * sin_lambda * dy + cos_phi * dz;
  const double up = cos_phi * cos_lambda * dx + cos_phi * sin_lambda * dy + sin_phi * dz;
  look_angles look;
  look.azimuth = normalized_degrees(std::atan2(east, north) / radians);
  look.relative_azimuth = normalized_degrees(look.azimuth - heading);
  look.elevation = std::atan2(up, std::hypot(east, north)) / radians;
  return look;
}

look_angles look_at(const geo_point& position, std::int32_t heading, std::int32_t satellite_longitude) {
  return look_at_degrees(position.latitude / 1e6, position.longitude / 1e6, heading / 1e6, satellite_longitude / 1e6);
}

}  // namespace kvnd::geo
