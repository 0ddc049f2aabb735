#pragma once
// The region lists of the service bounds and coordinated areas dialogs and
// the polygon editor's points: new rows, moves, the cell texts and what an
// edited cell becomes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "editor/exchange/kml.h"

namespace editor {

using kvnd::geo::bound_record;
using kvnd::geo::coordinated_area_record;

// Appends a bound with the largest identifier + 1 (1 in an empty list),
// named "service-bound " and that identifier, with no points and the
// default switching table; returns its index.
std::size_t insert_service_bound(std::vector<bound_record>& bounds);
// Appends an area with the largest identifier + 1, enabled, extra 0,
// shoreline 0 and no points; returns its index.
std::size_t insert_coordinated_area(std::vector<coordinated_area_record>& areas);

// Exchanges the row with its neighbour; the row's new index (unchanged at
// either end).
template <class T>
std::size_t move_row(std::vector<T>& rows, std::size_t row, bool up) {
  if (up ? row == 0 || row >= rows.size() : row + 1 >= rows.size()) return row;
  const std::size_t other = up ? row - 1 : row + 1;
  std::swap(rows[row], rows[other]);
  return other;
}

// Service bound columns "Label" and "Points"; coordinated area columns
// "Id", "Enabled" and "Shoreline".
std::vector<std::string> bound_row_texts(const bound_record& bound);
std::vector<std::string> area_row_texts(const coordinated_area_record& area);

enum area_column : int { area_id_column, area_enabled_column, area_shoreline_column };

// An edited coordinated area cell: "Id" and "Enabled" as integers,
// "Shoreline" as a real number; fails with "unexpected input" for a text
// that does not read.
void edit_area_cell(coordinated_area_record& area, int column, std::string_view text);

// The names the KML exchange gives a polygon.
std::string kml_name(const bound_record& bound);
std::string kml_name(const coordinated_area_record& area);

// Points in degrees from and to the files' millionths of a degree.
std::vector<polygon_point> polygon_points(std::span<const kvnd::geo::geo_point> vertices);
// Fails with "unexpected input" for a point beyond what the files hold.
kvnd::geo::vertex_list polygon_vertices(std::span<const polygon_point> points);

// The polygon editor's cells: "%6f"; a new point shows "0.0000". An edited
// cell reads as a real number, else "unexpected input".
std::string coordinate_text(double degrees);
inline constexpr const char* new_coordinate_text = "0.0000";
double read_coordinate(std::string_view text);

}  // namespace editor
