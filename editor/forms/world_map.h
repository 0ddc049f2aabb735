#pragma once
// What the region dialogs' world map shows, without drawing it: the
// coastline read from the shipped data, and the equirectangular view of the
// map (centre, scale, size) with its conversions between degrees and
// pixels, zoom and pan. Longitudes are not bound to −180…180: a polygon
// that reaches past the antimeridian is drawn where its points are and
// again one world to the east or west, so that both sides show it.

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "editor/exchange/kml.h"

namespace editor {

// Empty until something is put in it.
struct geo_box {
  double west = std::numeric_limits<double>::max();
  double south = std::numeric_limits<double>::max();
  double east = std::numeric_limits<double>::lowest();
  double north = std::numeric_limits<double>::lowest();

  bool empty() const { return east < west || north < south; }
};

geo_box bounding_box(std::span<const polygon_point> points);
// The smallest box holding both; an empty box adds nothing.
geo_box united(const geo_box& a, const geo_box& b);

// The shoreline as pieces of lines, degrees.
struct coastline {
  std::vector<polygon_point> points;
  std::vector<std::size_t> starts;  // where each segment begins in points

  std::size_t segment_count() const { return starts.size(); }
  std::span<const polygon_point> segment(std::size_t i) const;
};

// The land as closed rings (and the lakes within it, which an even-odd fill
// leaves open): a segment that ends where it starts is a ring; the pieces
// that the data cuts at the edges of its tiles are joined again, end to
// start, across the antimeridian too, where a ring goes on past 180°. A
// ring that goes round the world (Antarctica's) is closed along the nearer
// pole. Pieces that join nothing are left out.
using ring = std::vector<polygon_point>;
std::vector<ring> land_rings(const coastline& coast);

// Multi-segment text: a line beginning with ">" opens a segment, then one
// "longitude latitude" line per vertex. Fails with "corrupt coastline data"
// for a vertex line that does not read.
coastline read_coastline_text(std::string_view text);
// The same, xz-compressed (as the data is shipped); fails with "corrupt
// coastline data" when it does not decompress.
coastline read_coastline_xz(std::span<const std::uint8_t> compressed);

struct screen_point {
  double x = 0;
  double y = 0;
};

// Equirectangular: x grows with longitude, y with falling latitude.
struct map_view {
  double centre_longitude = 0;
  double centre_latitude = 0;
  double pixels_per_degree = 1;
  double width = 0;  // pixels
  double height = 0;

  screen_point to_screen(const polygon_point& p) const;
  polygon_point to_geo(const screen_point& s) const;
  // The longitudes and latitudes the view shows.
  geo_box visible() const;
};

constexpr double most_pixels_per_degree = 20000;

// The least scale: the whole world fits the size.
double least_pixels_per_degree(double width, double height);
// Keeps the scale within its bounds and the centre within the latitudes.
void clamp_view(map_view& view);
// The view of that size that shows the box with a margin (the world when
// the box is empty).
map_view fit_view(const geo_box& box, double width, double height);
// Zooms by factor keeping the point under the given pixel where it is.
void zoom_about(map_view& view, const screen_point& fixed, double factor);
// Moves the map by pixels (the map follows a dragging pointer).
void pan_view(map_view& view, double dx, double dy);

// The multiples of 360 to add to the longitudes of something spanning west
// to east so that each copy the view can show is drawn.
std::vector<double> world_offsets(const map_view& view, double west, double east);

// The spacing of the grid lines, degrees, for about one line every 100
// pixels: 1, 2, 5, 10, 15, 30 or 45 … down to a minute of arc.
double graticule_step(double pixels_per_degree);

}  // namespace editor
