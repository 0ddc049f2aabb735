#pragma once
// Where the antenna looks for a geostationary satellite: azimuth from true
// north and relative to the vessel's heading, and elevation above the
// horizon, seen from a position on the WGS84 ellipsoid (at sea level). The
// handoff engine's minimum elevation and blockage zones, tarv-replay and the
// configuration check all ask this one function.

#include <cstdint>

#include "common/geo/geo_point.h"

namespace kvnd::geo {

struct look_angles {
  double azimuth = 0;           // degrees from true north, clockwise, 0 to 360
  double relative_azimuth = 0;  // degrees clockwise from the vessel's heading, 0 to 360
  double elevation = 0;         // degrees above the horizon, negative below it
};

// position and heading in millionths of a degree (heading true, clockwise),
// satellite_longitude the orbital position in millionths of a degree east.
look_angles look_at(const geo_point& position, std::int32_t heading, std::int32_t satellite_longitude);

// The same in degrees, for callers that hold degrees.
look_angles look_at_degrees(double latitude, double longitude, double heading, double satellite_longitude);

// An angle in degrees brought into 0 (included) to 360 (excluded).
double normalized_degrees(double degrees);

}  // namespace kvnd::geo
