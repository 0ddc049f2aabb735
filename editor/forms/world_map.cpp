/*
 * Reads coastline text into one flat point array with segment starts, joins its open pieces into
 * closed land rings, and does the arithmetic of a map that repeats every 360 degrees. Compressed
 * data is unpacked, parsed line by line, and the result can then go to land_rings. The view
 * functions share map_view: to_screen and to_geo are inverses, and zooming and panning both finish
 * in clamp_view, which keeps scale and centre within limits. Longitudes may run past ±180 in
 * joined rings and visible areas.
 */
#include "editor/forms/world_map.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/geo/coastline.h"

namespace editor {

namespace {

constexpr double world = 360;

[[noreturn]] void corrupt() { throw std::runtime_error("corrupt coastline data"); }

// from_chars does not skip leading blanks itself. Counting '\r' as one lets lines with CR LF ends
// pass the end-of-line test in read_vertex.
const char* skip_blanks(const char* at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
  return at;
}

polygon_point read_vertex(std::string_view line) {
  const char* end = line.data() + line.size();
  polygon_point p;
  auto [after_longitude, status] = std::from_chars(skip_blanks(line.data(), end), end, p.longitude);
  if (status != std::errc()) corrupt();
  auto [after_latitude, second] = std::from_chars(skip_blanks(after_longitude, end), end, p.latitude);
  // Anything but blanks after the second number makes the line corrupt, so "12.5 41.9 x" fails.
  if (second != std::errc() || skip_blanks(after_latitude, end) != end) corrupt();
  return p;
}

}  // namespace

geo_box bounding_box(std::span<const polygon_point> points) {
  geo_box box;
  for (const polygon_point& p : points) {
    box.west = std::min(box.west, p.longitude);
    box.east = std::max(box.east, p.longitude);
    box.south = std::min(box.south, p.latitude);
    box.north = std::max(box.north, p.latitude);
  }
  return box;
}

geo_box united(const geo_box& a, const geo_box& b) {
  // An empty box contributes nothing, so its edges are kept out of min and max.
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.west, b.west), std::min(a.south, b.south), std::max(a.east, b.east), std::max(a.north, b.north)};
}

std::span<const polygon_point> coastline::segment(std::size_t i) const {
  // The last segment has no following start and runs to the end of the points. With starts 0, 5, 5
  // and 9 points the sizes are 5, 0 and 4.
  const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : points.size();
  return std::span<const polygon_point>(points).subspan(starts[i], end - starts[i]);
}

namespace {

// Where a piece starts or ends, the same on both sides of the antimeridian:
// micro-degrees, longitude taken round to 0 … 360°.
using join_key = std::pair<std::int64_t, std::int64_t>;

join_key key_of(const polygon_point& p) {
  // Whole micro-degrees make the keys comparable exactly, despite small floating-point
  // differences.
  const auto micro = [](double degrees) { return static_cast<std::int64_t>(std::llround(degrees * 1e6)); };
  const std::int64_t turn = micro(world);
  // % keeps the sign of its left side, hence the added turn and second %: -180 and 180 both become
  // 180000000.
  return {((micro(p.longitude) % turn) + turn) % turn, micro(p.latitude)};
}

// Compares exactly, without wrapping. A line from -180 to 180 at one latitude is therefore not
// closed here and goes on to joined_ring, which closes it over the pole.
bool same_point(const polygon_point& a, const polygon_point& b) {
  return a.longitude == b.longitude && a.latitude == b.latitude;
}

// Follows the pieces from the first until the ring meets its start again;
// nothing when a piece has no continuation.
std::optional<ring> joined_ring(std::size_t first, const std::vector<std::span<const polygon_point>>& pieces,
                                const std::multimap<join_key, std::size_t>& starts, std::vector<bool>& used) {
  ring joined(pieces[first].begin(), pieces[first].end());
  // Marks stay set even when the join fails. Each further pass uses up an unused piece, so the
  // loop must end.
  used[first] = true;
  for (;;) {
    const polygon_point end = joined.back();
    // Compares keys and not coordinates, so a ring that has gone once round the world also counts
    // as closed.
    if (key_of(end) == key_of(joined.front())) break;
    const auto [from, to] = starts.equal_range(key_of(end));
    // Several pieces can start at one point; the first unused one in segment order is taken.
    const auto next = std::find_if(from, to, [&used](const auto& entry) { return !used[entry.second]; });
    if (next == to) return std::nullopt;
    used[next->second] = true;
    // If the ring ends at 180 and the piece starts at -180, the shift is 360, and the piece's -170
    // is added as 190. Without it the outline would jump back across the whole map.
    const std::span<const polygon_point> piece = pieces[next->second];
    // The piece as seen from the ring's side of the antimeridian.
    const double shift = std::round((end.longitude - piece.front().longitude) / world) * world;
    // Leaves out the piece's first point, which the ring already has as its end.
    for (const polygon_point& p : piece.subspan(1)) joined.push_back({p.longitude + shift, p.latitude});
  }
  const double round_the_world = joined.back().longitude - joined.front().longitude;
  // Start and end share a key, so their longitudes differ by about 0 or by whole worlds; half a
  // world separates the cases. A large difference means that the ring encloses a pole.
  if (std::fabs(round_the_world) > world / 2) {
    double latitudes = 0;
    for (const polygon_point& p : joined) latitudes += p.latitude;
    // The sign of the summed latitudes tells which pole the coast lies nearer to.
    const double pole = latitudes < 0 ? -90 : 90;
    // Closes the area along the map's edge: a southern coast from -180 to 180 gets (180, -90),
    // (-180, -90) and its first point again.
    joined.push_back({joined.back().longitude, pole});
    joined.push_back({joined.front().longitude, pole});
    joined.push_back(joined.front());
  }
  return joined;
}

}  // namespace

std::vector<ring> land_rings(const coastline& coast) {
  std::vector<ring> rings;
  std::vector<std::span<const polygon_point>> pieces;
  for (std::size_t i = 0; i < coast.segment_count(); ++i) {
    const auto segment = coast.segment(i);
    // A segment of fewer than two points has no line to join.
    if (segment.size() < 2) continue;
    if (same_point(segment.front(), segment.back())) {
      rings.emplace_back(segment.begin(), segment.end());
    } else {
      pieces.push_back(segment);
    }
  }
  std::multimap<join_key, std::size_t> starts;
  // All starts must be indexed before joining begins, since a piece may continue in one that comes
  // earlier in the file.
  for (std::size_t i = 0; i < pieces.size(); ++i) starts.emplace(key_of(pieces[i].front()), i);
  std::vector<bool> used(pieces.size(), false);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (used[i]) continue;
    // A chain that never closes yields no ring and is left out.
    if (auto joined = joined_ring(i, pieces, starts, used)) rings.push_back(std::move(*joined));
  }
  return rings;
}

coastline read_coastline_text(std::string_view text) {
  coastline shore;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The rest of a '>' line is ignored. Two in a row make an empty segment, which land_rings
    // passes over.
    if (line.starts_with('>')) {
      shore.starts.push_back(shore.points.size());
    } else if (!line.empty()) {
      // A point before the first '>' would belong to no segment.
      if (shore.starts.empty()) corrupt();
      shore.points.push_back(read_vertex(line));
    }
  }
  return shore;
}

coastline read_coastline_xz(std::span<const std::uint8_t> compressed) {
  std::optional<std::string> text = kvnd::geo::xz_decompressed(compressed);
  if (!text) corrupt();
  return read_coastline_text(*text);
}

// Screen y grows downwards while latitude grows upwards, hence the reversed difference. At 4
// pixels per degree, width 800 and centre 0, longitude 10 lands at x = 440.
screen_point map_view::to_screen(const polygon_point& p) const {
  return {(p.longitude - centre_longitude) * pixels_per_degree + width / 2,
          (centre_latitude - p.latitude) * pixels_per_degree + height / 2};
}

polygon_point map_view::to_geo(const screen_point& s) const {
  return {centre_longitude + (s.x - width / 2) / pixels_per_degree,
          centre_latitude - (s.y - height / 2) / pixels_per_degree};
}

// The edges are not wrapped, so west can be below -180; world_offsets relies on this.
geo_box map_view::visible() const {
  const polygon_point top_left = to_geo({0, 0});
  const polygon_point bottom_right = to_geo({width, height});
  return {top_left.longitude, bottom_right.latitude, bottom_right.longitude, top_left.latitude};
}

double least_pixels_per_degree(double width, double height) {
  // The scale at which the whole world fits: 720 by 400 pixels gives min(2, 2.22) = 2. The floor
  // keeps it above zero for a window without size, since to_geo divides by it.
  return std::max(std::min(width / world, height / 180), 1e-3);
}

void clamp_view(map_view& view) {
  // The lower limit comes from width and height, so both must be set before this call.
  view.pixels_per_degree =
      std::clamp(view.pixels_per_degree, least_pixels_per_degree(view.width, view.height), most_pixels_per_degree);
  view.centre_latitude = std::clamp(view.centre_latitude, -90.0, 90.0);
  // Far from the first world the numbers lose precision: come back by whole
  // worlds, which shows the same.
  view.centre_longitude = std::remainder(view.centre_longitude, world);
}

map_view fit_view(const geo_box& box, double width, double height) {
  map_view view;
  view.width = width;
  view.height = height;
  if (box.empty()) {
    view.pixels_per_degree = least_pixels_per_degree(width, height);
    return view;
  }
  constexpr double margin = 1.25;
  // The half-degree minimum prevents a division by zero for a single point. With the margin, a box
  // 10 degrees wide in 1000 pixels gets 1000 / 12.5 = 80 pixels per degree.
  const double span_x = std::max(box.east - box.west, 0.5) * margin;
  const double span_y = std::max(box.north - box.south, 0.5) * margin;
  view.centre_longitude = (box.west + box.east) / 2;
  view.centre_latitude = (box.south + box.north) / 2;
  // The smaller scale is the one at which both directions fit.
  view.pixels_per_degree = std::min(width / span_x, height / span_y);
  clamp_view(view);
  return view;
}

void zoom_about(map_view& view, const screen_point& fixed, double factor) {
  // Has to be read before the scale changes, as it records what lies under the fixed pixel.
  const polygon_point under = view.to_geo(fixed);
  view.pixels_per_degree *= factor;
  // Clamping first means that the correction uses the scale really reached, which can be less than
  // the factor asked for.
  clamp_view(view);
  // Put the point back under the pixel.
  const screen_point moved = view.to_screen(under);
  pan_view(view, fixed.x - moved.x, fixed.y - moved.y);
}

void pan_view(map_view& view, double dx, double dy) {
  // Dragging right brings in what lies to the west, so the centre moves west: 100 pixels at 50 per
  // degree is 2 degrees.
  view.centre_longitude -= dx / view.pixels_per_degree;
  view.centre_latitude += dy / view.pixels_per_degree;
  clamp_view(view);
}

std::vector<double> world_offsets(const map_view& view, double west, double east) {
  const geo_box shown = view.visible();
  std::vector<double> offsets;
  // Finds the whole-world shifts that bring west … east into view. With 170 … 190 shown and a box
  // from -180 to -170, first and last are both 1, so the offset is 360. When first exceeds last
  // the list stays empty.
  const double first = std::ceil((shown.west - east) / world);
  const double last = std::floor((shown.east - west) / world);
  for (double k = first; k <= last; ++k) offsets.push_back(k * world);
  return offsets;
}

double graticule_step(double pixels_per_degree) {
  static constexpr double steps[] = {1.0 / 60, 2.0 / 60, 5.0 / 60, 10.0 / 60, 15.0 / 60, 30.0 / 60, 1,
                                     2,        5,        10,       15,        30,        45};
  // The steps ascend, so the first that spans 100 pixels is the finest that does. At 20 pixels per
  // degree that is 5 degrees.
  for (const double step : steps) {
    if (step * pixels_per_degree >= 100) return step;
  }
  return 45;
}

}  // namespace editor
