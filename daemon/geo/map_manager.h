#pragma once
// The geography manager: service bound polygons per service area, the
// coordinated areas with their transmit rules, and the shoreline database.
// Answers where the vessel is for the handoff engine. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/geo/polygon.h"
#include "common/geo/service_bound_file.h"
#include "daemon/core/manager.h"
#include "daemon/geo/bound_search.h"
#include "daemon/geo/shoreline_database.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/upload/item_registration.h"

namespace kvnd {

namespace geo {

struct bound_polygon {
  std::uint32_t id = 0;  // 0 in legacy files: never reported as present
  std::string name;
  polygon shape;
  std::vector<switching_entry> switching;
};

struct coordinated_area {
  std::uint32_t id = 0;
  bool tx_enabled = true;
  std::uint16_t extra = 0;
  polygon shape;
  double shoreline_km = 0;  // > 0: the shoreline distance inside this area
};

// What check_position decides about a position; undetermined until a
// position was checked. low_elevation is the handoff engine's own: the
// position would allow transmission, but the current satellite is below the
// minimum elevation.
enum disposition : std::int32_t {
  undetermined = 0,
  transmit_allowed = 1,
  coordinated_area_forbids = 2,
  near_shoreline = 3,
  low_elevation = 4,
};

}  // namespace geo

class map_manager : public manager_impl<map_manager, parent_manager> {
 public:
  struct bound_hit {
    std::uint32_t area;
    std::uint32_t polygon;
    friend bool operator==(const bound_hit&, const bound_hit&) = default;
  };
  struct position_check {
    geo::disposition result;
    std::uint32_t area;       // the containing coordinated area, 0 for none
    double shoreline_km = 0;  // the shoreline limit that applied, 0 for none
  };

  map_manager();

  // Replaces the area's polygons with the file's. A file that cannot be
  // opened or read leaves them as they were (posix::error, or a runtime
  // error: "file ends before what it announces", "unexpected service bound
  // file format"; the caller names the item).
  void load_bound_file(std::uint32_t area, const std::string& path);
  // The polygons of a service bound file, with the failures above.
  static std::vector<geo::bound_polygon> read_bound_file(const std::string& path);
  void set_bound_polygons(std::uint32_t area, std::vector<geo::bound_polygon> polygons) {
    bounds_[area] = std::move(polygons);
    search_.invalidate();
  }
  // An unknown area gets an empty entry.
  std::vector<geo::bound_polygon> get_bound_polygons(std::uint32_t area);
  bool has_bound_polygon(std::uint32_t area, std::uint32_t polygon) const;
  std::optional<geo::bound_polygon> get_bound_polygon(std::uint32_t area, std::uint32_t polygon) const;
  // The polygon's switching table, when the polygon exists and has one.
  std::optional<std::vector<geo::switching_entry>> get_switching_table(std::uint32_t area, std::uint32_t polygon) const;
  // For each usable area in ascending order, its first polygon that contains
  // the position.
  std::vector<bound_hit> find_bounds_containing(const geo::geo_point& position,
                                                const std::function<bool(std::uint32_t)>& usable) const;

  std::optional<geo::coordinated_area> get_area(std::uint32_t id) const;
  // The transmit decision at position; default_km is the shoreline distance
  // outside coordinated areas with their own. Shoreline counts as within a
  // limit when a vertex lies within the limit plus the database's segment
  // margin (half its longest segment, 0 without its record).
  position_check check_position(const geo::geo_point& position, double default_km);
  // Whether the shoreline rule that applies at position would let it
  // transmit even with extra_km added to its limit: true where no shoreline
  // limit applies or the shoreline inhibit is off. near_shore is left alone.
  bool clear_of_shoreline(const geo::geo_point& position, double default_km, double extra_km);
  // What check_position adds to every shoreline limit.
  double shoreline_margin_km() const { return shoreline_.segment_margin_km(); }

  // Replaces the coordinated areas with those of the file at path; a file
  // that fails to read leaves them as they were.
  void read_coordinated_areas(const std::string& path);

  bool near_shore = false;
  bool shoreline_inhibit = true;

  geo::shoreline_database& shoreline() { return shoreline_; }

 protected:
  void on_load(const config_arg& arg) override;
  // A new shoreline database must open.
  void on_check(const config_arg& arg) const override;

 private:
  void on_test_position(multicommand::request& rq, multicommand::response& rs);
  const geo::coordinated_area* containing_area(const geo::geo_point& position) const;
  // Shoreline within km plus the segment margin of position.
  bool shoreline_within(const geo::geo_point& position, double km);
  static std::vector<geo::coordinated_area> parse_coordinated_areas(const std::string& path);
  // "coordinated-areas": the stored file is downloaded; an upload, part of
  // a set applied whole, replaces the areas with the received file's.
  bool coordinated_areas_item(item_transfer& transfer);
  class coordinated_areas_stage;
  std::unique_ptr<item_stage> stage_coordinated_areas(const std::string& name);

  std::string shoreline_data_path_;
  std::string shoreline_index_path_;
  std::string areas_path_;
  geo::shoreline_database shoreline_;
  std::vector<geo::coordinated_area> areas_;
  std::map<std::uint32_t, std::vector<geo::bound_polygon>> bounds_;
  mutable geo::bound_search search_;  // of bounds_
  multicommand::handler_impl<map_manager> handlers_;
  item_registration coordinated_areas_item_ =
      item_registration::bind_staged<&map_manager::coordinated_areas_item, &map_manager::stage_coordinated_areas>(
          "coordinated-areas", *this);
};

}  // namespace kvnd
