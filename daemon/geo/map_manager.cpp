/*
 * Holds service bounds and coordinated areas, and answers position questions from them and the
 * shoreline database. A bound or area file is parsed whole into a local list before it replaces
 * what is held, so a failed parse changes nothing. New bounds mark the search list stale, and the
 * next search rebuilds it with pointers into the bounds map. A transmit decision first finds the
 * coordinated area around the position, which either decides by itself or leads to a limit for the
 * shoreline search.
 */
#include "daemon/geo/map_manager.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "common/geo/coordinated_area_file.h"
#include "common/io/error.h"
#include "common/io/file_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/core/event.h"

namespace kvnd {

namespace {

std::vector<std::uint8_t> read_whole(const std::string& path) {
  io::binary::file_stream file(path, O_RDONLY);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  file.read(bytes.data(), bytes.size());
  return bytes;
}

// Said after the item's name: the path of a received file is a temporary
// one, and an event has room for the reason rather than for the path.
std::runtime_error truncated() { return std::runtime_error("file ends before what it announces"); }

// At a reload only the parameters that the new set holds itself are applied.
bool holds_own(const parameter_set& params, const std::string& name) { return params.find(name, 0) != nullptr; }

// One of the two parameters is enough, since index and data are opened as a pair. on_check and
// on_load share this test, so what is loaded was subject to the same condition as what is checked.
bool takes_shoreline(const config_arg& arg) {
  return arg.initial || holds_own(arg.params, "SHORELINE-MAP-DATA") || holds_own(arg.params, "SHORELINE-MAP-INDEX");
}

}  // namespace

map_manager::map_manager() : handlers_(*this, {{multicommand::code::test_position, &map_manager::on_test_position}}) {}

void map_manager::on_check(const config_arg& arg) const {
  if (!takes_shoreline(arg)) return;
  geo::shoreline_database::check(arg.params.get_text("SHORELINE-MAP-INDEX"), arg.params.get_text("SHORELINE-MAP-DATA"));
}

void map_manager::on_load(const config_arg& arg) {
  const parameter_set& params = arg.params;
  if (takes_shoreline(arg)) {
    shoreline_data_path_ = params.get_text("SHORELINE-MAP-DATA");
    shoreline_index_path_ = params.get_text("SHORELINE-MAP-INDEX");
    shoreline_.open(shoreline_index_path_, shoreline_data_path_);
  }
  if (arg.initial || holds_own(params, "COORDINATED-AREA-MAP")) {
    areas_path_ = params.get_text("COORDINATED-AREA-MAP");
    try {
      // A missing file is no failure: the areas in memory stay and no event is logged. areas_path_
      // has already changed, so later downloads and uploads use the new path.
      if (std::filesystem::exists(areas_path_)) areas_ = parse_coordinated_areas(areas_path_);
    } catch (const std::exception& failure) {
      // The areas stay as they were; the unit runs on, and says why.
      log_event(severity::major, category::config, std::string("coordinated-areas: ") + failure.what());
    }
  }
}

void map_manager::load_bound_file(std::uint32_t area, const std::string& path) {
  set_bound_polygons(area, read_bound_file(path));
}

std::vector<geo::bound_polygon> map_manager::read_bound_file(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_whole(path);
  geo::service_bound_file file;
  try {
    file = geo::read_service_bound_file(bytes);
  } catch (const io::underflow&) {
    throw truncated();
  }
  std::vector<geo::bound_polygon> loaded;
  loaded.reserve(file.bounds.size());
  for (geo::bound_record& record : file.bounds) {
    loaded.push_back({record.id, std::move(record.name), geo::polygon::from_vertices(std::move(record.vertices)),
                      std::move(record.switching)});
  }
  return loaded;
}

// operator[] makes the empty entry. The search list stays valid without a rebuild: the entry adds
// no polygon, and std::map leaves its other elements where they are.
std::vector<geo::bound_polygon> map_manager::get_bound_polygons(std::uint32_t area) { return bounds_[area]; }

bool map_manager::has_bound_polygon(std::uint32_t area, std::uint32_t polygon) const {
  // Id 0 is refused here, although get_bound_polygon returns the first polygon with that id.
  return polygon != 0 && get_bound_polygon(area, polygon).has_value();
}

std::optional<geo::bound_polygon> map_manager::get_bound_polygon(std::uint32_t area, std::uint32_t polygon) const {
  const auto found = bounds_.find(area);
  if (found == bounds_.end()) return std::nullopt;
  for (const geo::bound_polygon& p : found->second) {
    if (p.id == polygon) return p;
  }
  return std::nullopt;
}

std::optional<std::vector<geo::switching_entry>> map_manager::get_switching_table(std::uint32_t area,
                                                                                  std::uint32_t polygon) const {
  auto found = get_bound_polygon(area, polygon);
  if (!found || found->switching.empty()) return std::nullopt;
  // found is a copy of the stored polygon, so moving its table out leaves bounds_ intact.
  return std::move(found->switching);
}

std::vector<map_manager::bound_hit> map_manager::find_bounds_containing(
    const geo::geo_point& position, const std::function<bool(std::uint32_t)>& usable) const {
  // The map iterates in ascending area order, which the search relies on. The entries point at
  // shapes inside bounds_, so polygons must be replaced through set_bound_polygons, which forces
  // this rebuild.
  if (!search_.ready()) {
    std::vector<geo::bound_search::entry> entries;
    for (const auto& [area, polygons] : bounds_) {
      for (const geo::bound_polygon& p : polygons) entries.push_back({area, p.id, &p.shape});
    }
    search_.rebuild(entries);
  }
  std::vector<bound_hit> hits;
  hits.reserve(bounds_.size());  // at most one an area
  search_.containing(position, usable, [&](std::uint32_t area, std::uint32_t polygon) {
    hits.push_back({area, polygon});
  });
  return hits;
}

std::optional<geo::coordinated_area> map_manager::get_area(std::uint32_t id) const {
  for (const geo::coordinated_area& a : areas_) {
    if (a.id == id) return a;
  }
  return std::nullopt;
}

// Where areas overlap, the first in file order wins. The pointer leads into areas_ and holds until
// the areas are replaced.
const geo::coordinated_area* map_manager::containing_area(const geo::geo_point& position) const {
  for (const geo::coordinated_area& a : areas_) {
    if (geo::point_in_polygon(position, a.shape)) return &a;
  }
  return nullptr;
}

namespace {

// The shoreline limit inside area (nullptr: outside every area), when the
// area does not decide by itself: its own distance, but the default for an
// area with id 0.
double shoreline_limit(const geo::coordinated_area* area, double default_km) {
  // With a default of 10 km, area 7 with 5 km of its own gives 5, while area 0 with 5 km gives 10.
  return area != nullptr && area->id != 0 ? area->shoreline_km : default_km;
}

// Inside an area without a shoreline distance of its own, the area's rule
// decides and no shoreline is looked for.
bool area_decides(const geo::coordinated_area* area) { return area != nullptr && area->shoreline_km <= 0; }

}  // namespace

bool map_manager::shoreline_within(const geo::geo_point& position, double km) {
  // proximity answers 2 when a vertex is nearer than the given distance, otherwise 0, also when no
  // database is loaded.
  return shoreline_.proximity(position, km + shoreline_.segment_margin_km()) == 2;
}

// near_shore is written when a limit is measured; where the area decides, or the limit is not
// above 0, it keeps its previous value. With the inhibit off it still follows the measurement, but
// the result stays transmit_allowed. The limit reported in the check leaves out the segment
// margin.
map_manager::position_check map_manager::check_position(const geo::geo_point& position, double default_km) {
  position_check check{geo::transmit_allowed, 0, 0};
  const geo::coordinated_area* area = containing_area(position);
  if (area != nullptr) check.area = area->id;
  if (area_decides(area)) {
    check.result = area->tx_enabled ? geo::transmit_allowed : geo::coordinated_area_forbids;
    return check;
  }
  const double km = shoreline_limit(area, default_km);
  if (km > 0) {
    check.shoreline_km = km;
    const bool hit = shoreline_within(position, km);
    near_shore = hit;
    if (shoreline_inhibit && hit) check.result = geo::near_shoreline;
  }
  return check;
}

// Where the area decides the answer is true even if that area forbids transmission, so this does
// not replace check_position. With a limit of 10 km, 2 km extra and a margin of 1 km, the nearest
// vertex must be at least 13 km away.
bool map_manager::clear_of_shoreline(const geo::geo_point& position, double default_km, double extra_km) {
  const geo::coordinated_area* area = containing_area(position);
  if (area_decides(area) || !shoreline_inhibit) return true;
  const double km = shoreline_limit(area, default_km);
  return km <= 0 || !shoreline_within(position, km + extra_km);
}

std::vector<geo::coordinated_area> map_manager::parse_coordinated_areas(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_whole(path);
  geo::coordinated_area_file file;
  try {
    file = geo::read_coordinated_area_file(bytes);
  } catch (const io::underflow&) {
    throw truncated();
  }
  std::vector<geo::coordinated_area> areas;
  areas.reserve(file.areas.size());
  for (geo::coordinated_area_record& record : file.areas) {
    areas.push_back({record.id, record.tx_enabled != 0, record.extra,
                     geo::polygon::from_vertices(std::move(record.vertices)), record.shoreline_km});
  }
  return areas;
}

void map_manager::read_coordinated_areas(const std::string& path) { areas_ = parse_coordinated_areas(path); }

bool map_manager::coordinated_areas_item(item_transfer& transfer) {
  if (!transfer.reading) return false;  // uploads go through the stage
  transfer.path = areas_path_;
  return true;
}

// Splits an upload in two: prepare does the parsing, which can throw, while the map is untouched,
// and take moves the result in. take needs a successful prepare before it, as it would otherwise
// install an empty list.
class map_manager::coordinated_areas_stage final : public item_stage {
 public:
  coordinated_areas_stage(map_manager& map, std::string stored) : map_(map), stored_(std::move(stored)) {}

  void prepare(const std::string& path, const staged_set&, std::size_t) override {
    received_ = parse_coordinated_areas(path);
  }
  std::string target() const override { return stored_; }
  void take() override { map_.areas_ = std::move(received_); }

 private:
  map_manager& map_;
  std::string stored_;
  std::vector<geo::coordinated_area> received_;
};

std::unique_ptr<item_stage> map_manager::stage_coordinated_areas(const std::string&) {
  return std::make_unique<coordinated_areas_stage>(*this, areas_path_);
}

// The first word answered is 0 when no area decides, 1 when the deciding area allows transmission
// and 2 when it forbids it. The second is the proximity for the requested distance, not the area's
// own, and a distance of 0 skips the search. Neither shoreline_inhibit nor near_shore plays a
// part.
void map_manager::on_test_position(multicommand::request& rq, multicommand::response& rs) {
  geo::geo_point position;
  position.longitude = rq.payload.read<std::int32_t>();
  position.latitude = rq.payload.read<std::int32_t>();
  const auto km = rq.payload.read<std::uint32_t>();
  std::uint32_t area_result = 0;
  if (const geo::coordinated_area* area = containing_area(position); area != nullptr && area->shoreline_km <= 0) {
    area_result = area->tx_enabled ? 1 : 2;
  }
  rs.out.write<std::uint32_t>(area_result);
  // As the transmit decision measures: the segment margin added to a limit.
  rs.out.write<std::uint32_t>(km > 0 ? shoreline_.proximity(position, km + shoreline_.segment_margin_km()) : 0);
}

}  // namespace kvnd
