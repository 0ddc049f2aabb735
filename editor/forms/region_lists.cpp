/*
 * Supplies new rows, cell texts and cell edits for the bounds and areas lists, and converts
 * polygon points between degrees and stored integer millionths. New identifiers are worked out
 * from the rows present, with no counter kept elsewhere. Input that does not parse or fit ends in
 * one shared exception, thrown before a field is assigned, so a failed edit leaves the record as
 * it was.
 */
#include "editor/forms/region_lists.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "editor/forms/form_numbers.h"
#include "editor/forms/switching_table.h"

namespace editor {

namespace {

constexpr double millionths = 1000000.0;

[[noreturn]] void unexpected_input() { throw std::runtime_error("unexpected input"); }

// Gaps are not filled: 1, 2 and 5 give 6. Once the row with 5 is removed, the next identifier is 3
// again.
template <class T>
std::uint32_t next_id(const std::vector<T>& rows) {
  std::uint32_t largest = 0;
  for (const T& row : rows) largest = std::max(largest, row.id);
  return largest + 1;
}

}  // namespace

std::size_t insert_service_bound(std::vector<bound_record>& bounds) {
  bound_record bound;
  bound.id = next_id(bounds);
  bound.name = "service-bound " + std::to_string(bound.id);
  // The table starts with one entry because the first entry holds the default parameters.
  bound.switching = {default_switching_entry()};
  bounds.push_back(std::move(bound));
  return bounds.size() - 1;
}

std::size_t insert_coordinated_area(std::vector<coordinated_area_record>& areas) {
  coordinated_area_record area;
  area.id = next_id(areas);
  area.tx_enabled = 1;
  area.extra = 0;
  area.shoreline_km = 0;
  areas.push_back(std::move(area));
  return areas.size() - 1;
}

std::vector<std::string> bound_row_texts(const bound_record& bound) {
  return {bound.name, std::to_string(bound.vertices.size())};
}

std::vector<std::string> area_row_texts(const coordinated_area_record& area) {
  return {std::to_string(area.id), std::to_string(area.tx_enabled), general_text(area.shoreline_km, 12)};
}

void edit_area_cell(coordinated_area_record& area, int column, std::string_view text) {
  switch (column) {
    case area_id_column: {
      const auto id = whole_integer(text);
      // The range is tested before narrowing; the cast alone would turn -1 into 4294967295.
      if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max()) unexpected_input();
      area.id = static_cast<std::uint32_t>(*id);
      return;
    }
    case area_enabled_column: {
      const auto enabled = whole_integer(text);
      if (!enabled || *enabled < 0 || *enabled > 1) unexpected_input();
      area.tx_enabled = static_cast<std::uint8_t>(*enabled);
      return;
    }
    case area_shoreline_column: {
      const auto km = whole_real(text);
      if (!km) unexpected_input();
      area.shoreline_km = *km;
      return;
    }
    default:
      unexpected_input();
  }
}

std::string kml_name(const bound_record& bound) { return bound.name; }
std::string kml_name(const coordinated_area_record& area) { return "coordinated-area " + std::to_string(area.id); }

std::vector<polygon_point> polygon_points(std::span<const kvnd::geo::geo_point> vertices) {
  std::vector<polygon_point> points;
  points.reserve(vertices.size());
  // Longitude goes first in a polygon_point; 12345678 becomes 12.345678 degrees.
  for (const auto& v : vertices) points.push_back({v.longitude / millionths, v.latitude / millionths});
  return points;
}

kvnd::geo::vertex_list polygon_vertices(std::span<const polygon_point> points) {
  const auto stored = [](double degrees) {
    // Rounding makes the round trip exact: a product that lands just under 12345678 would lose a
    // millionth if it were truncated.
    const double value = std::round(degrees * millionths);
    // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
    // refused as well. The cast below needs a value within range.
    if (!(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())) {
      unexpected_input();
    }
    return static_cast<std::int32_t>(value);
  };
  kvnd::geo::vertex_list vertices;
  vertices.reserve(points.size());
  // One point out of range abandons the whole list, so no shortened polygon is returned.
  for (const polygon_point& p : points) vertices.push_back({stored(p.longitude), stored(p.latitude)});
  return vertices;
}

std::string coordinate_text(double degrees) { return fixed_text(degrees, 6); }

double read_coordinate(std::string_view text) {
  const auto degrees = whole_real(text);
  // The bound is what a signed 32-bit count of millionths can hold, 2147.483647 degrees either
  // way, and not 180.
  if (!degrees || std::fabs(*degrees) * millionths > std::numeric_limits<std::int32_t>::max()) unexpected_input();
  return *degrees;
}

}  // namespace editor
