#pragma once
// A recorded track run against a configuration through the handoff
// engine's own rules (daemon/handoff/rules.h) and the unit's own geography
// (the geography manager with its polygons, coordinated areas and shoreline
// database): every tick the unit would make, what it would decide and the
// events it would write. The antenna is taken to follow the track and every
// handoff to succeed.

#include <cstdint>
#include <string>
#include <vector>

#include "common/ahead/ahead_report.h"
#include "common/geo/blockage_zones.h"
#include "common/geo/look_angles.h"
#include "common/trace/decision_record.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/look_ahead.h"
#include "daemon/handoff/modem_control.h"
#include "daemon/handoff/service_area.h"
#include "daemon/upload/upload_manager.h"
#include "tools/replay/track_input.h"

namespace replay {

// The unit's parameters that decide; the factory defaults unless told.
struct unit_settings {
  kvnd::modem_model modem = kvnd::modem_model::mdx50;  // REMOTE-MODEM-TYPE
  std::uint32_t antenna_band = 2;                      // ACU-FREQBANDS
  bool backup_beam = false;                            // ACU-BACKUPBEAM
  double shoreline_km = 10;                            // SHORELINE-INHIBIT
  bool shoreline_inhibit = true;                       // TX-INHIBIT-ON-SHORELINE-HIT
  std::int64_t resume_s = 30;                          // INHIBIT-RESUME-SECONDS
  double resume_margin_km = 1;                         // SHORELINE-RESUME-MARGIN
  std::int64_t tick_ms = 1000;                         // TICK-DELAY
  std::int64_t handoff_tick_ms = 15000;                // HANDOFF-TICK-DELAY
  std::int64_t blockage_check_s = 60;                  // BLOCKAGE-CHECK-TIMEOUT
  std::int64_t blockage_list_s = 600;                  // BLOCKAGE-LIST-TIMEOUT
  double min_elevation = 5;                            // MIN-ELEVATION
  std::vector<kvnd::geo::blockage_zone> zones;         // BLOCKAGE-ZONES
  std::int64_t lookahead_minutes = 60;                 // LOOKAHEAD-MINUTES
  // Fixes of a recorded track further apart than this are not joined: the
  // unit had no position in between, and no tick decides there.
  double longest_gap_s = 1800;
};

// Where the vessel was at a tick and what it used.
struct path_point {
  double seconds = 0;
  std::int32_t longitude = 0, latitude = 0;
  std::uint32_t area = 0, bound = 0;
  bool transmit = false;
};

// An event the unit would write, at a tick.
struct event_line {
  double seconds = 0;
  std::int32_t longitude = 0, latitude = 0;
  std::string text;
  // A handoff's: where the antenna looks for the new satellite.
  std::optional<kvnd::geo::look_angles> look = {};
};

// What happened that the unit's look-ahead foretells: a handoff, a bound
// transition, a transmit mute the position caused and its end, the loss of
// all coverage.
struct happening {
  kvnd::ahead::event_kind kind = kvnd::ahead::event_kind::handoff;
  double seconds = 0;
  std::int32_t longitude = 0, latitude = 0;
  std::uint32_t area = 0, bound = 0;
  kvnd::geo::disposition reason = kvnd::geo::undetermined;
  std::uint32_t coordinated_area = 0;
};

// The look-ahead as the unit would have answered it after a tick.
struct forecast_taken {
  double seconds = 0;
  kvnd::ahead::course_estimate course;
  kvnd::ahead::forecast forecast;
};

struct inhibit_stretch {
  std::size_t first = 0, last = 0;  // path points, both inhibited
  std::vector<std::string> reasons;
};

struct replay_result {
  std::vector<path_point> path;
  std::vector<event_line> events;
  std::vector<kvnd::trace::decision_record> decisions;
  std::vector<inhibit_stretch> inhibited;
  std::vector<happening> happened;
  std::vector<forecast_taken> forecasts;
};

class voyage_replay {
 public:
  // config_dir: a directory of the unit's configuration files, ending in
  // "/"; shoreline_dir: the shoreline database ("shoreline.idx" and
  // "shoreline.dat").
  voyage_replay(const std::string& config_dir, const std::string& shoreline_dir, const unit_settings& settings);
  voyage_replay(const voyage_replay&) = delete;
  voyage_replay& operator=(const voyage_replay&) = delete;

  // forecast_at: times (ascending) at whose first tick the look-ahead is
  // asked too.
  replay_result run(const track& voyage, const std::vector<double>& forecast_at = {});

  const kvnd::service_area_table& areas() const { return areas_; }
  std::vector<kvnd::geo::bound_polygon> bounds(std::uint32_t area) { return map_.get_bound_polygons(area); }
  // "1(2) Atlantic West"
  std::string area_text(std::uint32_t area, std::uint32_t bound) const;
  // "1 Atlantic West"; "no service area" for 0.
  std::string area_name(std::uint32_t area) const;

 private:
  class ticker;

  unit_settings settings_;
  kvnd::upload_manager uploads_;  // the geography manager registers its item with it
  kvnd::map_manager map_;
  kvnd::modem_control modem_;
  kvnd::service_area_table areas_;
};

}  // namespace replay
