// The handoff engine and the sky: look angles of the candidates, the
// minimum elevation, the blockage zones, and the look-ahead command.

#include <chrono>
#include <ctime>

#include "daemon/acu/acu_manager.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/tarv_manager.h"

namespace kvnd {

namespace {

std::int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Rounds to the nearest second, so 12.4 gives 12 and 12.5 gives 13. Zero and negative input give
// 0, because a negative double does not fit the unsigned result: an event whose moment has passed
// by the time of the report reads 0.
std::uint32_t whole_seconds(double seconds) { return seconds <= 0 ? 0 : static_cast<std::uint32_t>(seconds + 0.5); }

}  // namespace

// The existence test has to come before find. The angles rest on the last antenna poll that
// returned, since a poll that throws leaves last_acu_ as it was.
std::optional<geo::look_angles> tarv_manager::look_of(std::uint32_t area) const {
  if (!areas_.exists(area)) return std::nullopt;
  return geo::look_at({last_acu_.longitude, last_acu_.latitude}, last_acu_.heading, areas_.find(area).orbital_position);
}

// The look is found once: the refusal under the minimum elevation, the
// blockage zones and the trace all take it.
handoff::considered tarv_manager::consider(const handoff::candidate& where) const {
  const std::optional<geo::look_angles> look = look_of(where.area);
  handoff::considered c{where, refusal(where.area, look)};
  c.look = look;
  // Hiding is kept apart from refusal: select() hands the hidden areas to the choice as a separate
  // fact. Without a look there is no direction to test, so hidden_by stays empty.
  if (c.look) c.hidden_by = geo::hiding_zone(zones_, *c.look);
  return c;
}

geo::disposition tarv_manager::apply_elevation(geo::disposition at_position) {
  const auto look = look_of(current_area_);
  // The hold is renewed on each call, even where the position already forbids transmission, so the
  // hysteresis keeps following the satellite and a change of area restarts it.
  elevation_hold_ = handoff::hold_elevation(
      elevation_hold_, current_area_, look ? std::optional<double>(look->elevation) : std::nullopt, min_elevation_);
  return handoff::with_elevation(at_position, elevation_hold_);
}

void tarv_manager::note_position(const acu::acu_status& polled) {
  fixes_.add({monotonic_ms(), {polled.longitude, polled.latitude}, polled.heading});
  // Part of the key in on_read_ahead: a new fix makes the cached forecast stale.
  ++fix_sequence_;
}

ahead::report tarv_manager::look_ahead() {
  ahead::report r;
  r.lookahead_minutes = static_cast<std::uint32_t>(lookahead_minutes_);
  r.min_elevation = min_elevation_;
  r.zones = geo::zones_text(zones_);
  if (const auto look = look_of(current_area_)) {
    r.current = {true,
                 current_area_,
                 areas_.find(current_area_).description,
                 look->azimuth,
                 look->relative_azimuth,
                 look->elevation,
                 {}};
    if (const auto zone = geo::hiding_zone(zones_, *look)) r.current.hidden_by = geo::zone_text(*zone);
  }
  const ahead::course_estimate course = ahead::estimate_course(fixes_.fixes());
  // Times are said from now: the newest position is up to a tick old.
  const double age_s = course.at_ms > 0 ? (monotonic_ms() - course.at_ms) / 1000.0 : 0;
  r.time = static_cast<std::uint32_t>(std::time(nullptr));
  r.course = course.state;
  r.course_degrees = course.course;
  r.speed_knots = course.speed_knots;
  r.heading_rate = course.heading_rate;
  r.longitude = course.from.longitude;
  r.latitude = course.from.latitude;

  // The forecast starts from the engine's present state, the elevation hold included, so a
  // satellite already held low has to clear the resume margin there as well.
  const ahead::unit_state from{current_area_, current_bound_, auto_handoff_, hold_, elevation_hold_};
  const ahead::sail_rules rules{shoreline_km_, resume_, min_elevation_, std::int64_t{lookahead_minutes_} * 60};
  // Leaves out the elevation: it changes along the predicted course, so the minimum travels in the
  // rules instead of being tested once at today's position.
  const ahead::chart sea{map_, areas_, [this](std::uint32_t area) {
                           return !handoff::refusal(areas_, area, acu_.frequency_band(),
                                                    [this](std::uint32_t a) { return modem_.refusal(a); });
                         }};
  const ahead::forecast f = ahead::sail_ahead(course, from, rules, sea);
  // The forecast counts from the newest fix, the report from now. With a fix 2.4 s old, an event
  // 60 s after it lies 57.6 s ahead and is reported as 58.
  r.looked_seconds = whole_seconds(f.looked_s - age_s);
  for (const ahead::predicted& p : f.events) {
    ahead::event e;
    e.kind = p.kind;
    e.seconds = whole_seconds(p.seconds - age_s);
    e.longitude = p.where.longitude;
    e.latitude = p.where.latitude;
    e.area = p.area;
    e.bound = p.bound;
    e.reason = static_cast<std::uint8_t>(p.reason);
    e.coordinated_area = p.coordinated_area;
    // An event may carry an area that is not in the table; its text then stays empty.
    if (areas_.exists(p.area)) e.area_text = areas_.find(p.area).description;
    r.events.push_back(std::move(e));
  }
  return r;
}

void tarv_manager::on_read_ahead(request&, response& rs) {
  // Computed when asked, once a tick: a second question before the next
  // position or decision gets the same answer.
  const ahead_key key{fix_sequence_, current_area_, current_bound_, auto_handoff_, hold_, elevation_hold_};
  if (!ahead_cache_ || ahead_cache_->first != key) ahead_cache_.emplace(key, look_ahead());
  rs.out.write<std::uint8_t>(0);
  ahead::write_report(rs.out, ahead_cache_->second);
}

}  // namespace kvnd
