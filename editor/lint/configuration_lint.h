#pragma once
// Checks of a configuration before it goes to a unit: what would make the
// unit refuse an area, hold no position in a bound, lose coverage along a
// route, or point at a satellite too low to track. Each finding is a
// warning: the operator may still upload.

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

class tarv_document;

namespace lint {

enum class check {
  polygon,        // fewer than three points: it holds no position
  self_crossing,  // a polygon whose edges cross
  route_gap,      // a stretch of a route that no usable bound holds
  elevation,      // the satellite below the minimum elevation over part of a bound
  band,           // an area's band that no antenna band matches
  modem,          // no modem configuration for a modem model
  duplicate,      // an identifier used twice, or one that cannot be named
  unreadable,     // stored data that does not read, or is missing
};

struct finding {
  check what;
  std::string where;  // "service area 1 (Atlantic West), bound 2 (Western Channel)"
  std::string text;
  friend bool operator==(const finding&, const finding&) = default;
};

struct settings {
  // Routes as "lat,lon;lat,lon;..." in degrees, sailed on great circles. A
  // position is covered when a bound of a usable area holds it: an area of
  // an antenna band with a part for every modem model given (for any model
  // when none was given).
  std::vector<std::string> routes;
  // Degrees: a satellite lower over part of a bound is reported, and a
  // route counts a bound as holding the vessel only where its satellite is
  // at least this high (as a unit with MIN-ELEVATION does).
  double minimum_elevation = 5;
  // The antenna's bands (0 C, 1 X, 2 Ku, 3 Ka): the factory default is Ku.
  std::vector<int> antenna_bands = {2};
  // Modem models by chunk type (0 MDX30, 1 MDX50, 2 MDX80); empty: every
  // model some area of the configuration has.
  std::vector<int> modem_models;
};

// A route that does not read fails with std::invalid_argument naming it.
std::vector<finding> check_configuration(tarv_document& document, const settings& given);

// "polygon", "self-crossing", "route-gap", "elevation", "band", "modem",
// "duplicate", "unreadable".
const char* check_name(check what);
// "band: service area 3 (Mediterranean): its band Ka matches no antenna band (Ku)"
std::string format(const finding& f);

// Elevation in degrees of a geostationary satellite at satellite_longitude
// seen from (longitude, latitude) on the WGS84 ellipsoid, all in degrees;
// negative below the horizon. The unit's own look angles.
double elevation(double satellite_longitude, double longitude, double latitude);

// "C", "X", "Ku", "Ka" or a number 0 to 3; -1 for anything else.
int band_of(const std::string& text);
// "MDX30", "MDX50", "MDX80" (any case); -1 for anything else.
int modem_model_of(const std::string& text);

}  // namespace lint
}  // namespace editor
