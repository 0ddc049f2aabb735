#pragma once
// One polygon of a service bound or coordinated area exchanged with map
// programs as a KML document.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// Degrees, east and north positive.
struct polygon_point {
  double longitude = 0;
  double latitude = 0;

  friend bool operator==(const polygon_point&, const polygon_point&) = default;
};

// A placemark named `name` with the polygon's ring, closed by repeating the
// first point. Fails with "Error occured while creating file" when the file
// cannot be created; a polygon without points is refused.
void export_kml(const std::string& path, std::string_view name, std::span<const polygon_point> points);

// Called once for every polygon after the first.
using kml_warning = std::function<void(const std::string& message)>;

// The first polygon of the file replaces the target's points; every further
// one is still checked, then reported through `warn`. A point with fewer
// than two numbers fails with "invalid KML polygon". A file that is not XML
// changes nothing and reports nothing.
void import_kml(const std::string& path, std::vector<polygon_point>& target, const kml_warning& warn);

}  // namespace editor
