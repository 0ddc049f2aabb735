/*
 * Turns recent position fixes into a fitted course, then plays the handoff rules forward along it
 * and returns the first event of each kind. Positions become unit vectors from the Earth's centre,
 * so the same arithmetic holds across the date line and at the poles. The estimate yields a
 * position and a direction perpendicular to it, and sailing rotates the one towards the other. The
 * forecast alternates between observing the surroundings and applying the rules, which advance its
 * own copy of the unit's state, so its steps must run in order of time.
 */
#include "daemon/handoff/look_ahead.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "common/geo/look_angles.h"

namespace kvnd::ahead {

namespace {

constexpr double earth_radius_km = 6371.0088;  // the mean radius: what sailing on a sphere uses
constexpr double km_per_nm = 1.852;
constexpr double radians = std::numbers::pi / 180;

struct vec {
  double x = 0, y = 0, z = 0;
};
vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec operator*(double k, vec a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec unit(vec a) {
  const double n = std::sqrt(dot(a, a));
  return n > 0 ? (1 / n) * a : vec{0, 0, 1};
}

// Coordinates are millionths of a degree: latitude 30000000 is 30 degrees and gives z = 0.5. The x
// axis meets the equator at longitude 0.
vec unit_of(const geo::geo_point& p) {
  const double phi = p.latitude / 1e6 * radians, lambda = p.longitude / 1e6 * radians;
  return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

geo::geo_point point_of(vec v) {
  // Rounding can leave z a hair above 1, where asin gives no number. The point is filled longitude
  // first.
  const double phi = std::asin(std::clamp(v.z, -1.0, 1.0));
  const double lambda = std::atan2(v.y, v.x);
  return {static_cast<std::int32_t>(std::llround(lambda / radians * 1e6)),
          static_cast<std::int32_t>(std::llround(phi / radians * 1e6))};
}

// East and north at a position, defined at the poles too (by its meridian).
struct local_axes {
  vec east, north;
};
local_axes axes_at(const geo::geo_point& p) {
  const double phi = p.latitude / 1e6 * radians, lambda = p.longitude / 1e6 * radians;
  return {{-std::sin(lambda), std::cos(lambda), 0},
          {-std::sin(phi) * std::cos(lambda), -std::sin(phi) * std::sin(lambda), std::cos(phi)}};
}

// A change of direction in degrees, -180 to 180.
double turn_of(double degrees) {
  // 350 becomes -10 and -190 becomes 170, so a heading going from 350 to 10 degrees (a difference
  // of -340) counts as a turn of 20.
  double d = std::fmod(degrees, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// The course at a on the great circle from a through b, and at b going on.
double course_at(const geo::geo_point& at, vec along) {
  const local_axes axes = axes_at(at);
  return std::atan2(dot(along, axes.east), dot(along, axes.north)) / radians;
}
// Along a meridian the turn is 0; from 60 N 0 E to 60 N 10 E the course goes from about 85.7 to
// 94.3 degrees, a turn of about 8.7.
double great_circle_turn(const geo::geo_point& a, const geo::geo_point& b) {
  const vec u = unit_of(a), v = unit_of(b);
  const double c = dot(u, v);
  const vec leaving = v + (-c) * u;         // at a, towards b
  const vec arriving = c * v + (-1.0) * u;  // at b, away from a
  // Equal or exactly opposite points leave no direction between them, so no turn is counted.
  if (dot(leaving, leaving) < 1e-24) return 0;
  return turn_of(course_at(b, arriving) - course_at(a, leaving));
}

// The slope and the value at t = 0 of the least-squares line through (t, v).
struct line {
  double at_zero = 0, slope = 0;
};
line fit(const std::vector<double>& t, const std::vector<double>& v) {
  const double n = static_cast<double>(t.size());
  double mean_t = 0, mean_v = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    mean_t += t[i] / n;
    mean_v += v[i] / n;
  }
  double stt = 0, stv = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    stt += (t[i] - mean_t) * (t[i] - mean_t);
    stv += (t[i] - mean_t) * (v[i] - mean_v);
  }
  const double slope = stt > 0 ? stv / stt : 0;
  return {mean_v - slope * mean_t, slope};
}

}  // namespace

void fix_history::add(const fix& f) {
  if (!fixes_.empty()) {
    const fix& last = fixes_.back();
    const double km = std::acos(std::clamp(dot(unit_of(last.where), unit_of(f.where)), -1.0, 1.0)) * earth_radius_km;
    // The elapsed time counts as at least 1 ms, so two fixes of the same time may still lie 50 m
    // apart; a second between them allows 50 km.
    if (f.ms < last.ms || km > fastest_km_a_second * std::max<double>(1, f.ms - last.ms) / 1000) fixes_.clear();
  }
  // The new fix is within its own window, so the trimming below stops at it at the latest and
  // never empties the deque.
  fixes_.push_back(f);
  while (fixes_.front().ms < f.ms - course_window_ms) fixes_.pop_front();
}

// Expects the fixes oldest first. When they are too few for a course, the newest position and time
// are still filled in, so the vessel can be placed.
course_estimate estimate_course(const std::deque<fix>& fixes) {
  course_estimate c;
  if (fixes.empty()) return c;
  const fix& newest = fixes.back();
  c.at_ms = newest.ms;
  c.from = newest.where;
  const vec p0 = unit_of(newest.where);
  c.position[0] = p0.x, c.position[1] = p0.y, c.position[2] = p0.z;
  std::vector<const fix*> window;
  for (const fix& f : fixes) {
    if (f.ms >= newest.ms - course_window_ms && f.ms <= newest.ms) window.push_back(&f);
  }
  // The span test also keeps the division by span_min below away from zero.
  if (window.size() < fewest_fixes || newest.ms - window.front()->ms < shortest_span_ms) return c;

  // The positions on the plane that touches the Earth at the newest one, in
  // kilometres east and north, against seconds before it.
  const local_axes axes = axes_at(newest.where);
  std::vector<double> t, x, y;
  for (const fix* f : window) {
    const vec v = unit_of(f->where);
    // Time is zero at the newest fix and negative before it, so the fitted value at zero is the
    // smoothed present position.
    t.push_back((f->ms - newest.ms) / 1000.0);
    x.push_back(earth_radius_km * dot(v, axes.east));
    y.push_back(earth_radius_km * dot(v, axes.north));
  }
  const line east = fit(t, x), north = fit(t, y);
  const vec fitted =
      unit(p0 + (east.at_zero / earth_radius_km) * axes.east + (north.at_zero / earth_radius_km) * axes.north);
  c.from = point_of(fitted);
  c.position[0] = fitted.x, c.position[1] = fitted.y, c.position[2] = fitted.z;

  const double km_per_s = std::hypot(east.slope, north.slope);
  c.speed_knots = km_per_s * 3600 / km_per_nm;
  // How fast the heading turned, beyond what a great circle's own course
  // does across the meridians (which near a pole is a lot).
  const fix& oldest = *window.front();
  // Only the two ends of the window are compared: from 350 to 2 degrees in 2 minutes is 12
  // degrees, or 6 a minute, before the great circle's share comes off.
  const double span_min = (newest.ms - oldest.ms) / 60000.0;
  const double turned =
      turn_of((newest.heading - oldest.heading) / 1e6) - great_circle_turn(oldest.where, newest.where);
  c.heading_rate = std::fabs(turn_of(turned)) / span_min;
  // This must come before the course is worked out: the divisions by km_per_s below need a speed
  // above zero.
  if (c.speed_knots < drifting_knots) {
    c.state = course_state::drifting;
    return c;
  }
  c.course = geo::normalized_degrees(std::atan2(east.slope, north.slope) / radians);
  // The direction of travel, moved to the fitted position.
  const vec along = (east.slope / km_per_s) * axes.east + (north.slope / km_per_s) * axes.north;
  // The axes belong to the newest fix, not to the fitted position, so the part along the fitted
  // vector is taken out; sailed() stays on the sphere only if the two are perpendicular.
  const vec direction = unit(along + (-dot(along, fitted)) * fitted);
  c.direction[0] = direction.x, c.direction[1] = direction.y, c.direction[2] = direction.z;
  c.state = c.heading_rate > turning_degrees_a_minute ? course_state::changing : course_state::steady;
  return c;
}

// Distance over radius is the angle in radians: 20 knots for an hour is 37.04 km, or about 0.0058.
// Without a course the vessel stays where it is.
geo::geo_point sailed(const course_estimate& c, double seconds) {
  if (!c.has_course()) return c.from;
  const double angle = c.speed_knots * km_per_nm / 3600 * seconds / earth_radius_km;
  const vec p{c.position[0], c.position[1], c.position[2]};
  const vec d{c.direction[0], c.direction[1], c.direction[2]};
  return point_of(std::cos(angle) * p + std::sin(angle) * d);
}

namespace {

// What the rules see at a position: the geography's answer, whether the
// shore is clear by the resume margin (asked only while the shore holds
// transmission off), the usable candidates, and where each satellite stands
// against the minimum elevation. Two equal observations lead the rules to
// the same decisions.
struct observation {
  geo::disposition at_limit = geo::undetermined;
  std::uint32_t coordinated_area = 0;
  // Stays true when the question is not asked, and then makes no difference between observations.
  bool beyond_margin = true;
  std::vector<handoff::candidate> usable;
  std::vector<std::uint8_t> elevation_bands;
  friend bool operator==(const observation&, const observation&) = default;
};

// One voyage serves one run, as its events and flags accumulate. It keeps references to the
// course, the rules and the chart, which must outlive it.
class voyage {
 public:
  voyage(const course_estimate& course, const unit_state& from, const sail_rules& rules, const chart& sea)
      : course_(course), state_(from), rules_(rules), sea_(sea), near_shore_(sea.map.near_shore) {}
  ~voyage() { sea_.map.near_shore = near_shore_; }  // a forecast leaves the unit's own flag alone
  voyage(const voyage&) = delete;
  voyage& operator=(const voyage&) = delete;

  forecast run();

 private:
  double elevation_of(std::uint32_t area, const geo::geo_point& where) const {
    const auto look = geo::look_at(where, 0, sea_.areas.find(area).orbital_position);
    return look.elevation;
  }
  bool usable_anywhere(std::uint32_t area) {
    const auto known = usable_.find(area);
    if (known != usable_.end()) return known->second;
    return usable_[area] = sea_.usable_anywhere(area);
  }
  observation observe(double seconds);
  // Returns whether it handed off: the unit's next tick, soon after, then
  // decides transmission for the new satellite.
  bool apply(double seconds, const observation& seen, bool first);
  void note(event_kind kind, double seconds, std::uint32_t area, std::uint32_t bound, geo::disposition reason,
            std::uint32_t coordinated_area);
  bool found(event_kind kind) const {
    return std::any_of(out_.events.begin(), out_.events.end(), [&](const predicted& p) { return p.kind == kind; });
  }
  std::optional<double> resume_deadline() const;

  const course_estimate& course_;
  unit_state state_;
  const sail_rules& rules_;
  const chart& sea_;
  const bool near_shore_;
  std::map<std::uint32_t, bool> usable_;
  forecast out_;
  bool transmit_ = true;
  bool covered_ = true;
  geo::disposition mute_reason_ = geo::undetermined;
  std::uint32_t mute_area_ = 0;
};

observation voyage::observe(double seconds) {
  const geo::geo_point where = sailed(course_, seconds);
  observation seen;
  const auto check = sea_.map.check_position(where, rules_.shoreline_km);
  seen.at_limit = check.result;
  seen.coordinated_area = check.area;
  // Reads the hold that the latest apply() left, so a step must be applied before the next one is
  // observed.
  if (state_.hold.zone == geo::near_shoreline && rules_.resume.shoreline_margin_km > 0) {
    seen.beyond_margin = sea_.map.clear_of_shoreline(where, rules_.shoreline_km, rules_.resume.shoreline_margin_km);
  }
  for (const auto& hit :
       sea_.map.find_bounds_containing(where, [this](std::uint32_t a) { return usable_anywhere(a); })) {
    if (rules_.min_elevation > 0 && handoff::elevation_refusal(elevation_of(hit.area, where), rules_.min_elevation)) {
      continue;
    }
    seen.usable.push_back({hit.area, hit.polygon});
  }
  if (rules_.min_elevation > 0) {
    for (const auto& [id, area] : sea_.areas) {
      const double e = elevation_of(id, where);
      // Were the minimum 10 and the margin 2, an elevation of 9 would be band 0, 11 band 1 and 12
      // band 2.
      seen.elevation_bands.push_back(e < rules_.min_elevation                                      ? 0
                                     : e < rules_.min_elevation + handoff::elevation_resume_margin ? 1
                                                                                                   : 2);
    }
  }
  return seen;
}

void voyage::note(event_kind kind, double seconds, std::uint32_t area, std::uint32_t bound, geo::disposition reason,
                  std::uint32_t coordinated_area) {
  // Keeps the earliest of each kind, provided the calls come in order of time.
  if (found(kind)) return;
  out_.events.push_back({kind, seconds, sailed(course_, seconds), area, bound, reason, coordinated_area});
}

bool voyage::apply(double seconds, const observation& seen, bool first) {
  const std::int64_t now_ms = course_.at_ms + std::llround(seconds * 1000);
  // The transmit decision, as a tick with the antenna tracking makes it.
  const handoff::geography_step held = handoff::hold_transmit(state_.hold, seen.at_limit, seen.coordinated_area, now_ms,
                                                              rules_.resume, [&] { return seen.beyond_margin; });
  state_.hold = held.hold;
  std::optional<double> elevation;
  if (sea_.areas.exists(state_.area)) elevation = elevation_of(state_.area, sailed(course_, seconds));
  state_.elevation = handoff::hold_elevation(state_.elevation, state_.area, elevation, rules_.min_elevation);
  const geo::disposition decided = handoff::with_elevation(held.disposition, state_.elevation);
  const bool transmit = handoff::allowed_at(decided);
  // The first call only sets the starting point: a unit already muted at time 0 gives no mute
  // event, though the end of that mute is reported.
  if (!first && transmit_ && !transmit) note(event_kind::mute, seconds, state_.area, state_.bound, decided, held.area);
  if (!first && !transmit_ && transmit) {
    // The decision now allows transmission, so the reason and area saved while it was off are
    // reported instead.
    note(event_kind::mute_end, seconds, state_.area, state_.bound, mute_reason_, mute_area_);
  }
  if (!transmit) {
    mute_reason_ = decided;
    mute_area_ = held.area;
  }
  transmit_ = transmit;

  // Then the selection.
  if (!first && covered_ && seen.usable.empty())
    note(event_kind::coverage_lost, seconds, state_.area, state_.bound, {}, 0);
  covered_ = !seen.usable.empty();
  // Without automatic handoff, mutes and lost coverage are still forecast, but the area and bound
  // stay as they are.
  if (!state_.automatic) return false;
  const handoff::selection chosen =
      handoff::select(seen.usable, {state_.area, acu::acu_state::tracking, false, 0, 0, {}}, {});
  if (chosen.action == handoff::selection_action::handoff) {
    note(event_kind::handoff, seconds, chosen.target.area, chosen.target.bound, {}, 0);
    state_.area = chosen.target.area;
    state_.bound = chosen.target.bound;
    return true;
  }
  if (chosen.action == handoff::selection_action::bound_transition &&
      handoff::bound_changes(state_.bound, chosen.target.bound)) {
    note(event_kind::bound_transition, seconds, chosen.target.area, chosen.target.bound, {}, 0);
    state_.bound = chosen.target.bound;
  }
  return false;
}

// The clock alone can end a hold while the observations stay equal, so run() cuts a step short
// here. Outside since 20 s before the newest fix, with a resume time of 60 s, gives 40.
std::optional<double> voyage::resume_deadline() const {
  const auto& since = state_.hold.outside_since_ms;
  if (state_.hold.zone == geo::undetermined || !since || rules_.resume.resume_ms <= 0) return std::nullopt;
  return (*since + rules_.resume.resume_ms - course_.at_ms) / 1000.0;
}

forecast voyage::run() {
  if (!course_.has_course()) return out_;
  const double km_per_s = course_.speed_knots * km_per_nm / 3600;
  // At 0.25 km/s the 2 km limit makes a step 8 s, and 400 steps reach 3200 s, short of a 3600 s
  // horizon. A course implies a speed above zero here.
  const double step = std::min(longest_step_s, longest_step_km / km_per_s);
  const double horizon = std::min(static_cast<double>(rules_.horizon_s), most_steps * step);
  observation seen = observe(0);
  if (apply(0, seen, true)) apply(0, seen, false);
  // The number of kinds that apply() can note; once all are found, going on would add nothing.
  constexpr std::size_t kinds = 5;
  for (double t = 0; t < horizon && out_.events.size() < kinds;) {
    double next = std::min(t + step, horizon);
    if (const auto deadline = resume_deadline(); deadline && *deadline > t && *deadline < next) next = *deadline;
    observation ahead = observe(next);
    if (ahead != seen) {
      // Something changes within the step: find when, to a quarter second.
      double before = t;
      // A 30 s step takes seven halvings (30 / 128 is about 0.23 s). The end kept in next is the
      // changed side, with its observation in ahead, so the change is already in what gets
      // applied.
      while (next - before > 0.25) {
        const double middle = (before + next) / 2;
        observation there = observe(middle);
        if (there == seen) {
          before = middle;
        } else {
          next = middle;
          ahead = std::move(there);
        }
      }
    }
    // Applied even when the observations are equal, because hold times run on. After a handoff,
    // the second call decides transmission for the new satellite at the same instant.
    if (apply(next, ahead, false)) apply(next, ahead, false);
    seen = std::move(ahead);
    t = next;
  }
  out_.looked_s = horizon;
  // Being stable, the sort leaves events of one instant in the order noted, such as a mute before
  // a handoff.
  std::stable_sort(out_.events.begin(), out_.events.end(),
                   [](const predicted& a, const predicted& b) { return a.seconds < b.seconds; });
  return out_;
}

}  // namespace

forecast sail_ahead(const course_estimate& course, const unit_state& from, const sail_rules& rules, const chart& sea) {
  return voyage(course, from, rules, sea).run();
}

}  // namespace kvnd::ahead
