#include "geo/map_manager.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/event.h"
#include "geo/coordinated_area_file.h"
#include "io/error.h"
#include "io/file_stream.h"
#include "param/parameter_set.h"

namespace kvnd {

namespace {

std::vector<std::uint8_t> read_whole(const std::string& path) {
  io::binary::file_stream file(path, O_RDONLY);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  file.read(bytes.data(), bytes.size());
  return bytes;
}

std::runtime_error truncated(const std::string& path) {
  return std::runtime_error("file '" + path + "' ends before what it announces");
}

// At a reload only the parameters that the new set holds itself are applied.
bool holds_own(const parameter_set& params, const std::string& name) { return params.find(name, 0) != nullptr; }

bool takes_shoreline(const config_arg& arg) {
  return arg.initial || holds_own(arg.params, "SHORELINE-MAP-DATA") || holds_own(arg.params, "SHORELINE-MAP-INDEX");
}

}  // namespace

map_manager::map_manager() : handlers_(*this, {{test_position_code, &map_manager::on_test_position}}) {}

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
    throw truncated(path);
  }
  std::vector<geo::bound_polygon> loaded;
  loaded.reserve(file.bounds.size());
  for (geo::bound_record& record : file.bounds) {
    loaded.push_back({record.id, std::move(record.name), geo::polygon::from_vertices(std::move(record.vertices)),
                      std::move(record.switching)});
  }
  return loaded;
}

std::vector<geo::bound_polygon> map_manager::get_bound_polygons(std::uint32_t area) { return bounds_[area]; }

bool map_manager::has_bound_polygon(std::uint32_t area, std::uint32_t polygon) const {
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
  return std::move(found->switching);
}

std::vector<map_manager::bound_hit> map_manager::find_bounds_containing(
    const geo::geo_point& position, const std::function<bool(std::uint32_t)>& usable) const {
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

const geo::coordinated_area* map_manager::containing_area(const geo::geo_point& position) const {
  for (const geo::coordinated_area& a : areas_) {
    if (geo::point_in_polygon(position, a.shape)) return &a;
  }
  return nullptr;
}

map_manager::position_check map_manager::check_position(const geo::geo_point& position, double default_km) {
  position_check check{geo::transmit_allowed, 0};
  double km = default_km;
  if (const geo::coordinated_area* area = containing_area(position)) {
    check.area = area->id;
    if (area->shoreline_km <= 0) {
      check.result = area->tx_enabled ? geo::transmit_allowed : geo::coordinated_area_forbids;
      return check;
    }
    if (area->id != 0) km = area->shoreline_km;
  }
  if (km > 0) {
    const bool hit = shoreline_.proximity(position, km) == 2;
    near_shore = hit;
    if (shoreline_inhibit && hit) check.result = geo::near_shoreline;
  }
  return check;
}

std::vector<geo::coordinated_area> map_manager::parse_coordinated_areas(const std::string& path) const {
  const std::vector<std::uint8_t> bytes = read_whole(path);
  geo::coordinated_area_file file;
  try {
    file = geo::read_coordinated_area_file(bytes);
  } catch (const io::underflow&) {
    throw truncated(path);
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
  if (transfer.reading) {
    transfer.path = areas_path_;
    return true;
  }
  // Read whole and stored before it replaces the areas: a file that fails
  // either way leaves the areas and the stored file as they were.
  std::vector<geo::coordinated_area> received = parse_coordinated_areas(transfer.path);
  upload_manager::store(transfer.path, areas_path_);
  areas_ = std::move(received);
  return true;
}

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
  rs.out.write<std::uint32_t>(shoreline_.proximity(position, km));
}

}  // namespace kvnd
