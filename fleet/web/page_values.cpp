/*
 * Turns store and core values into the JSON the page reads: a unit's row, the polygons of an
 * area's service bounds and the coastline. Unit states and bound vertices hold angles as whole
 * millionths of a degree, and degrees() converts them on the way out. row_columns and unit_row
 * form one contract: the page finds a field by its position, so a change to one needs the same
 * change, in the same place, in the other.
 */
#include "fleet/web/page_values.h"

#include <cmath>

#include "common/geo/service_bound_file.h"
#include "fleet/core/core_json.h"

namespace fleet::web {

namespace {

using nlohmann::json;

double degrees(std::int64_t millionths) { return static_cast<double>(millionths) / 1e6; }
// To `scale`ths, as the nearest double to the decimal (so that it prints short).
double rounded(double v, double scale) { return std::round(v * scale) / scale; }

}  // namespace

const std::vector<std::string>& row_columns() {
  static const std::vector<std::string> columns = {"name",      "vessel",  "group", "condition", "latitude",
                                                   "longitude", "heading", "area",  "bound",     "area_text",
                                                   "polled",    "alarms",  "worst", "reason",    "link"};
  return columns;
}

json unit_row(const core::unit_summary& u) {
  // Without a poll the position fields go out as null, since zeros would read as a real place at
  // latitude 0, longitude 0.
  const bool placed = u.state.unit_id != 0 && u.state.polled;
  json worst = nullptr;
  // The lowest severity number counts as the worst: alarms of 2, 1 and 3 give the name of 1.
  int worst_level = 99;
  for (const auto& a : u.alarms) {
    if (static_cast<int>(a.severity) < worst_level) {
      worst_level = static_cast<int>(a.severity);
      worst = severity_name(a.severity);
    }
  }
  // A latitude of 12345678 millionths goes out as 12.34568. The reason is blanked while the unit
  // transmits, whatever text its state holds.
  return json::array({u.unit.name, u.unit.vessel, u.unit.group, core::condition_name(u.condition),
                      placed ? json(rounded(degrees(u.state.latitude), 1e5)) : json(nullptr),
                      placed ? json(rounded(degrees(u.state.longitude), 1e5)) : json(nullptr),
                      placed ? json(rounded(degrees(u.state.heading), 10)) : json(nullptr), u.state.area, u.state.bound,
                      u.state.area_text, u.state.polled ? json(*u.state.polled) : json(nullptr), u.alarms.size(), worst,
                      u.state.transmit ? std::string() : u.state.reason, link_name(u.unit.link)});
}

json beam_bounds(store& s, std::int64_t area, const std::optional<std::string>& unit) {
  const std::string item = "service-bounds-" + std::to_string(area);
  std::optional<sql::blob> content;
  std::string source;
  std::optional<unit_entry> u;
  if (unit) u = s.unit_named(*unit);
  if (u) {
    const item_digests installed = s.installed(u->id);
    if (const auto it = installed.find(item); it != installed.end()) {
      content = s.file_content(item, it->second);
      source = "installed";
    }
    // Reached when the unit has no digest for this item, and also when the store has no content
    // for that digest.
    if (!content) {
      content = s.group_file(u->group, item);
      source = "group";
    }
  }
  json out = {{"area", area}, {"source", content ? json(source) : json(nullptr)}, {"bounds", json::array()}};
  if (!content) return out;
  const kvnd::geo::service_bound_file file = kvnd::geo::read_service_bound_file(*content);
  for (const auto& b : file.bounds) {
    json points = json::array();
    for (const auto& v : b.vertices) points.push_back({degrees(v.longitude), degrees(v.latitude)});
    out["bounds"].push_back({{"id", b.id}, {"name", b.name}, {"points", points}});
  }
  return out;
}

json land_json(const std::vector<ring>& rings) {
  json out = json::array();
  for (const ring& r : rings) {
    json flat = json::array();
    for (const auto& [lon, lat] : r) {
      flat.push_back(rounded(lon, 100));
      flat.push_back(rounded(lat, 100));
    }
    out.push_back(std::move(flat));
  }
  return out;
}

}  // namespace fleet::web
