#pragma once
// The next handoff before it happens: from the newest positions an estimate
// of the vessel's course and speed over ground (a least-squares fit of the
// positions of the last two minutes, sailed on from the fitted position on a
// great circle), then the vessel sailed forward on it, in steps of at most
// 30 s, through the handoff engine's own rules (the geography's transmit
// decision and its resume rules, the elevation rule, the selection) as the
// tick would meet them, the antenna tracking all along. Where a step
// changes what the rules see, the change is found to a quarter of a second
// by halving the step. Used by the engine's look-ahead command and by
// tarv-replay; main thread only (it asks the geography manager).

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "common/ahead/ahead_report.h"
#include "common/geo/geo_point.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/rules.h"
#include "daemon/handoff/service_area.h"
#include "daemon/handoff/sky_rules.h"

namespace kvnd::ahead {

// A position as the antenna reported it, on the monotonic clock.
struct fix {
  std::int64_t ms = 0;
  geo::geo_point where;
  std::int32_t heading = 0;  // millionths of a degree
};

// How far back the estimate looks, how long a stretch it needs, and when a
// vessel has no course: too slow (stationary or drifting) or without enough
// positions.
constexpr std::int64_t course_window_ms = 120000;
constexpr std::int64_t shortest_span_ms = 10000;
constexpr std::size_t fewest_fixes = 3;
constexpr double drifting_knots = 1.0;
// A heading that turned faster than this over the window: "course changing".
constexpr double turning_degrees_a_minute = 5.0;

// No vessel is faster: a position farther from the one before starts the
// history again (a controller's glitch, a vessel put down elsewhere).
constexpr double fastest_km_a_second = 50;

// The positions of the window, oldest first. A fix older than the newest
// starts the history again (a clock that went back, a replay restarted),
// and so does one that no vessel could have reached.
class fix_history {
 public:
  void add(const fix& f);
  const std::deque<fix>& fixes() const { return fixes_; }

 private:
  std::deque<fix> fixes_;
};

struct course_estimate {
  course_state state = course_state::too_few_positions;
  std::int64_t at_ms = 0;  // the newest fix's time
  geo::geo_point from;     // the fitted position at that time
  double course = 0;       // degrees true
  double speed_knots = 0;
  double heading_rate = 0;  // degrees a minute
  // The fitted position and the direction of travel as unit vectors of the
  // Earth-centred axes: what sailing on uses, at the poles too.
  double position[3] = {0, 0, 1};
  double direction[3] = {1, 0, 0};

  bool has_course() const { return state == course_state::steady || state == course_state::changing; }
};

course_estimate estimate_course(const std::deque<fix>& fixes);

// Where the estimate puts the vessel seconds after its newest fix.
geo::geo_point sailed(const course_estimate& course, double seconds);

// The engine's state that the rules carry from one tick to the next.
struct unit_state {
  std::uint32_t area = 0, bound = 0;
  bool automatic = true;
  handoff::transmit_hold hold = {};
  handoff::elevation_hold elevation = {};
};

struct sail_rules {
  double shoreline_km = 0;  // SHORELINE-INHIBIT
  handoff::resume_rules resume;
  double min_elevation = 0;       // MIN-ELEVATION
  std::int64_t horizon_s = 3600;  // LOOKAHEAD-MINUTES
};

// What the forecast asks: the geography, the table, and whether an area
// suits the antenna's band and the modem wherever the vessel is (asked once
// an area, as it may read a file).
struct chart {
  map_manager& map;
  const service_area_table& areas;
  std::function<bool(std::uint32_t)> usable_anywhere;
};

struct predicted {
  event_kind kind = event_kind::handoff;
  double seconds = 0;  // after the newest fix
  geo::geo_point where;
  std::uint32_t area = 0, bound = 0;
  geo::disposition reason = geo::undetermined;
  std::uint32_t coordinated_area = 0;
};

struct forecast {
  double looked_s = 0;            // how far it sailed
  std::vector<predicted> events;  // the first of each kind, soonest first
};

// Steps are at most 30 s and at most 2 km, and there are at most 400 of
// them, so that a fast vessel neither sails past a small zone nor takes
// long: the horizon shrinks instead (looked_s says how far it went).
constexpr double longest_step_s = 30;
constexpr double longest_step_km = 2;
constexpr int most_steps = 400;

forecast sail_ahead(const course_estimate& course, const unit_state& from, const sail_rules& rules, const chart& sea);

}  // namespace kvnd::ahead
