/*
 * Walks a voyage from its first fix to its last in tick-sized steps and collects what the handoff
 * rules decide on the way. run() works out position, heading and antenna state for a tick and
 * passes them to a ticker, which is made anew for a run and holds the state carried from tick to
 * tick. Within a tick the blockage list is brought up to date first, then the transmit flag is
 * decided for the area in use, then an area is selected, and a handoff is applied last. Maps,
 * areas and settings stay with the voyage_replay and are shared by its runs.
 */
#include "tools/replay/voyage_replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/param/parameter_set.h"
#include "daemon/handoff/rules.h"
#include "daemon/handoff/sky_rules.h"

namespace replay {

namespace {

using kvnd::acu::acu_state;
namespace ahead = kvnd::ahead;
namespace handoff = kvnd::handoff;
namespace trace = kvnd::trace;

constexpr std::int64_t full_turn = 360000000;
constexpr std::int64_t half_turn = 180000000;

// The position a fraction of the way between two fixes, the short way
// round in longitude.
kvnd::geo::geo_point between(const track_fix& a, const track_fix& b, double fraction) {
  // From 179.9 to -179.9 degrees the plain difference is -359800000; adding a full turn makes it
  // 200000, so three quarters of the way is 180050000, which wraps to -179950000.
  std::int64_t dlon = std::int64_t{b.longitude} - a.longitude;
  if (dlon > half_turn) dlon -= full_turn;
  if (dlon < -half_turn) dlon += full_turn;
  std::int64_t lon = a.longitude + std::llround(fraction * static_cast<double>(dlon));
  if (lon > half_turn) lon -= full_turn;
  if (lon < -half_turn) lon += full_turn;
  const std::int64_t lat = a.latitude + std::llround(fraction * (std::int64_t{b.latitude} - a.latitude));
  return {static_cast<std::int32_t>(lon), static_cast<std::int32_t>(lat)};
}

// The vessel's heading on a leg: the great circle's course from its first
// fix towards its second; north on a leg that goes nowhere.
std::int32_t heading_of(const track_fix& a, const track_fix& b) {
  if (a.longitude == b.longitude && a.latitude == b.latitude) return 0;
  // Radians per millionth of a degree. dl needs no wrapping at 180 degrees, since only its sine
  // and cosine are used and a full turn changes neither.
  const double rad = 3.141592653589793 / 180e6;
  const double phi1 = a.latitude * rad, phi2 = b.latitude * rad, dl = (std::int64_t{b.longitude} - a.longitude) * rad;
  const double course = std::atan2(std::sin(dl) * std::cos(phi2),
                                   std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl));
  return static_cast<std::int32_t>(std::llround(kvnd::geo::normalized_degrees(course / rad / 1e6) * 1e6));
}

// Measures how long the decision took on the machine running the replay, not time on the voyage.
std::uint32_t micros_since(std::chrono::steady_clock::time_point began) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count());
}

}  // namespace

// modem_ is built from map_, so map_ must stay declared before it. config_dir is joined to the
// file names as it stands, hence its required trailing slash, while shoreline_dir gets one here.
// Just the bounds files may fail to load; any other exception leaves the constructor.
voyage_replay::voyage_replay(const std::string& config_dir, const std::string& shoreline_dir,
                             const unit_settings& settings)
    : settings_(settings), modem_(map_) {
  kvnd::parameter_set params;
  params.set("SHORELINE-MAP-DATA", 0, shoreline_dir + "/shoreline.dat");
  params.set("SHORELINE-MAP-INDEX", 0, shoreline_dir + "/shoreline.idx");
  params.set("COORDINATED-AREA-MAP", 0, config_dir + "coordinated-areas");
  map_.load({params, true});
  map_.shoreline_inhibit = settings.shoreline_inhibit;
  modem_.settings.config_root = config_dir;
  modem_.settings.model = settings.modem;
  kvnd::load_service_area_file(config_dir + "service-areas", areas_);
  for (const auto& [id, area] : areas_) {
    try {
      map_.load_bound_file(id, config_dir + "service-bounds-" + std::to_string(id));
    } catch (const std::exception&) {
      // As on the unit: an area without its bounds is never selected.
    }
  }
}

// An area missing from the table still prints, as its number and bound alone, such as "7(2)".
std::string voyage_replay::area_text(std::uint32_t area, std::uint32_t bound) const {
  if (area == 0) return "none";
  std::string text = std::to_string(area) + "(" + std::to_string(bound) + ")";
  if (areas_.exists(area)) text += " " + areas_.find(area).description;
  return text;
}

std::string voyage_replay::area_name(std::uint32_t area) const {
  if (area == 0) return "no service area";
  std::string text = std::to_string(area);
  if (areas_.exists(area)) text += " " + areas_.find(area).description;
  return text;
}

// One voyage's ticks, as the engine's tick makes them.
class voyage_replay::ticker {
 public:
  ticker(voyage_replay& unit, replay_result& out) : unit_(unit), out_(out) {}

  // Returns whether a handoff was started, which delays the next tick.
  bool tick(double seconds, const kvnd::geo::geo_point& where, std::int32_t heading, acu_state state) {
    // Taken before anything changes, so it holds the last tick's state and disposition;
    // tick_events compares it with the view after the decisions to find what to write.
    const handoff::tick_view before = view(ticked_state_);
    now_ = seconds;
    where_ = where;
    heading_ = heading;
    blockage_ = handoff::aged(std::move(blockage_), unit_.settings_.tick_ms);
    // The poll: the antenna answers with the track's position and state.
    state_ = state;
    fixes_.add({now_ms(), where, heading});
    blockage_ = handoff::after_poll(std::move(blockage_), state, unit_.settings_.blockage_check_s * 1000);
    // Runs before select(), so on a handoff tick the flag is decided for the area being left, and
    // the path point below pairs that flag with the new area.
    decide_transmit();
    const std::optional<handoff::candidate> handoff = select();
    // Written before hand_off(), so the tick's state changes stand ahead of the handoff's own line
    // in the events.
    for (const auto& e : handoff::tick_events(before, view(state_))) write(e.text);
    ticked_state_ = state_;
    if (handoff) hand_off(*handoff);
    out_.path.push_back({seconds, where.longitude, where.latitude, area_, bound_, transmit_});
    follow_stretch();
    return handoff.has_value();
  }

  // The unit's look-ahead, asked after this tick.
  void forecast() {
    const ahead::course_estimate course = ahead::estimate_course(fixes_.fixes());
    const ahead::unit_state from{area_, bound_, true, hold_, elevation_};
    const ahead::sail_rules rules{unit_.settings_.shoreline_km, resume_rules(), unit_.settings_.min_elevation,
                                  unit_.settings_.lookahead_minutes * 60};
    // The elevation test is left out of this refusal because look_of() works from the present
    // position, not from those ahead; the minimum elevation goes in with the rules instead.
    const ahead::chart sea{unit_.map_, unit_.areas_, [this](std::uint32_t area) {
                             return !handoff::refusal(unit_.areas_, area, unit_.settings_.antenna_band,
                                                      [this](std::uint32_t a) { return unit_.modem_.refusal(a); });
                           }};
    out_.forecasts.push_back({now_, course, ahead::sail_ahead(course, from, rules, sea)});
  }

 private:
  handoff::tick_view view(handoff::antenna_state state) const {
    return {true, {}, {}, state, disposition_, coordinated_area_};
  }

  // Rounded, not cut, because run() adds up fractions of a second and a sum may fall just short of
  // a whole millisecond.
  std::int64_t now_ms() const { return static_cast<std::int64_t>(std::llround(now_ * 1000)); }
  handoff::resume_rules resume_rules() const {
    return {unit_.settings_.resume_s * 1000, unit_.settings_.resume_margin_km};
  }
  // Depends on where_ and heading_, so tick() must set both before a decision asks. Empty when the
  // table does not know the area, as before the first handoff.
  std::optional<kvnd::geo::look_angles> look_of(std::uint32_t area) const {
    if (!unit_.areas_.exists(area)) return std::nullopt;
    return kvnd::geo::look_at(where_, heading_, unit_.areas_.find(area).orbital_position);
  }
  std::optional<std::string> refusal(std::uint32_t area) const {
    return handoff::refusal_under_sky(
        unit_.areas_, area, unit_.settings_.antenna_band, [this](std::uint32_t a) { return unit_.modem_.refusal(a); },
        [this](std::uint32_t a) { return look_of(a); }, unit_.settings_.min_elevation);
  }
  void happened(ahead::event_kind kind, std::uint32_t area, std::uint32_t bound, kvnd::geo::disposition reason = {},
                std::uint32_t coordinated_area = 0) {
    out_.happened.push_back({kind, now_, where_.longitude, where_.latitude, area, bound, reason, coordinated_area});
  }

  void write(const std::string& text) { out_.events.push_back({now_, where_.longitude, where_.latitude, text}); }

  // Fills a record from the present state with the same area and bound on both sides; a selection
  // then overwrites the "to" side. It must therefore be called before area_ or bound_ change.
  trace::decision_record decision(trace::decision_kind kind, trace::rule fired) const {
    trace::decision_record r;
    // A time before 1970 is raised to 0, since converting a negative double to an unsigned integer
    // is undefined.
    r.time = static_cast<std::uint32_t>(std::max(0.0, now_));
    r.kind = kind;
    r.fired = fired;
    r.from_area = r.to_area = area_;
    r.from_bound = r.to_bound = bound_;
    r.transmit = transmit_;
    r.longitude = where_.longitude;
    r.latitude = where_.latitude;
    r.acu_state = state_ ? static_cast<std::uint8_t>(*state_) : trace::unknown_acu_state;
    r.disposition = disposition_;
    r.coordinated_area = coordinated_area_;
    return r;
  }

  // The rules answer from the antenna's state and the blockage count with forbid, by_position or a
  // change that leaves the flag alone. Position, shoreline and elevation are looked at for
  // by_position alone; otherwise disposition_, coordinated_area_ and elevation_ keep their values
  // from the last such check.
  void decide_transmit() {
    const auto began = std::chrono::steady_clock::now();
    const bool was = transmit_;
    const kvnd::geo::disposition was_disposition = disposition_;
    const handoff::transmit_facts facts{true, 0, 0, true, state_, blockage_.count};
    const handoff::transmit_step step = handoff::decide_transmit(facts);
    std::string detail;
    // Collected afresh each tick; follow_stretch() reads them at the tick's end.
    reasons_.clear();
    if (step.change == handoff::flag_change::forbid) {
      transmit_ = false;
      reasons_.push_back(std::string("antenna ") + trace::acu_state_name(static_cast<std::uint8_t>(*state_)));
    } else if (step.change == handoff::flag_change::by_position) {
      const double limit = unit_.settings_.shoreline_km;
      const auto check = unit_.map_.check_position(where_, limit);
      const handoff::resume_rules rules = resume_rules();
      // Kept because hold_ is overwritten below, while geography_detail() needs the hold as it
      // was.
      const handoff::transmit_hold before = hold_;
      const auto now_ms = this->now_ms();
      // The check with the extra resume margin is handed over as a function, so hold_transmit()
      // settles whether it is made.
      const handoff::geography_step held = handoff::hold_transmit(hold_, check.result, check.area, now_ms, rules, [&] {
        return unit_.map_.clear_of_shoreline(where_, limit, rules.shoreline_margin_km);
      });
      hold_ = held.hold;
      const auto current = look_of(area_);
      elevation_ =
          handoff::hold_elevation(elevation_, area_, current ? std::optional<double>(current->elevation) : std::nullopt,
                                  unit_.settings_.min_elevation);
      // The elevation is laid over the geography's answer before the flag is taken, so a position
      // clear of shore can still be muted by a low satellite.
      disposition_ = handoff::with_elevation(held.disposition, elevation_);
      coordinated_area_ = held.area;
      transmit_ = handoff::allowed_at(disposition_);
      if (disposition_ == kvnd::geo::coordinated_area_forbids) {
        reasons_.push_back("coordinated area " + std::to_string(coordinated_area_));
      } else if (disposition_ == kvnd::geo::near_shoreline) {
        reasons_.push_back("near shoreline");
      } else if (disposition_ == kvnd::geo::low_elevation) {
        reasons_.push_back("satellite below the minimum elevation");
      }
      detail =
          handoff::geography_detail(before, held, rules, check.shoreline_km, unit_.map_.shoreline_margin_km(), now_ms);
      // Recorded whether or not the flag changes, so one tick can leave two transmit records: this
      // one and the change below.
      if (held.trace_hold) {
        trace::decision_record r = decision(trace::decision_kind::transmit, handoff::hold_rule(held.held_by));
        r.decision_us = micros_since(began);
        r.detail = detail;
        out_.decisions.push_back(std::move(r));
      }
    }
    if (step.change != handoff::flag_change::by_position) hold_ = handoff::unchecked(std::move(hold_));
    if (transmit_ != was) {
      // The facts name the rule unless the position decided; then the dispositions before and
      // after do.
      trace::rule fired = handoff::transmit_rule(facts, step);
      if (step.change == handoff::flag_change::by_position)
        fired = handoff::position_rule(was_disposition, disposition_);
      trace::decision_record r = decision(trace::decision_kind::transmit, fired);
      r.decision_us = micros_since(began);
      r.detail = detail;
      if (fired == trace::rule::elevation) {
        const auto current = look_of(area_);
        r.detail =
            handoff::elevation_detail(current ? current->elevation : 0, unit_.settings_.min_elevation, elevation_.low);
      }
      out_.decisions.push_back(std::move(r));
      note_mute(was, step.change == handoff::flag_change::by_position);
    }
  }

  // A mute the position made, and its end.
  void note_mute(bool was, bool by_position) {
    if (was && !transmit_ && by_position) {
      happened(ahead::event_kind::mute, area_, bound_, disposition_, coordinated_area_);
      muted_by_ = disposition_;
      muted_area_ = coordinated_area_;
    } else if (!was && transmit_ && muted_by_ != kvnd::geo::undetermined) {
      happened(ahead::event_kind::mute_end, area_, bound_, muted_by_, muted_area_);
    }
    // A mute from the antenna's state clears the cause too, so its end reports no mute_end.
    if (transmit_ || !by_position) muted_by_ = kvnd::geo::undetermined;
  }

  // Sorts the bounds around the vessel into candidates and lets the rules choose. A bound
  // transition is applied here; a handoff is just returned, for tick() to apply after writing its
  // events.
  std::optional<handoff::candidate> select() {
    const auto began = std::chrono::steady_clock::now();
    std::vector<handoff::considered> considered;
    std::vector<handoff::candidate> candidates;
    handoff::selection_facts facts{area_, state_, unit_.settings_.backup_beam, unit_.settings_.blockage_list_s * 1000,
                                   unit_.settings_.blockage_check_s * 1000};
    for (const auto& hit : unit_.map_.find_bounds_containing(where_, [](std::uint32_t) { return true; })) {
      handoff::considered c{{hit.area, hit.polygon}, refusal(hit.area)};
      c.look = look_of(hit.area);
      if (c.look) c.hidden_by = kvnd::geo::hiding_zone(unit_.settings_.zones, *c.look);
      // Refused areas are kept here for the decision record, though they do not become candidates.
      // Hidden ones do become candidates and are marked in facts.hidden.
      considered.push_back(c);
      if (c.refused) continue;
      candidates.push_back({hit.area, hit.polygon});
      if (c.hidden_by) facts.hidden.insert(hit.area);
    }
    // Reported once as coverage ends, not on each tick without it. covered_ starts true, so a
    // voyage that begins outside all bounds reports a loss on its first tick. This must come
    // before the candidates are moved away below.
    if (candidates.empty() && covered_) happened(ahead::event_kind::coverage_lost, area_, bound_);
    covered_ = !candidates.empty();
    const handoff::selection chosen = handoff::select(std::move(candidates), facts, blockage_);
    blockage_ = chosen.blockage;
    auto traced = [&](trace::decision_kind kind, trace::rule fired) {
      trace::decision_record r = decision(kind, fired);
      r.to_area = chosen.target.area;
      r.to_bound = chosen.target.bound;
      r.candidates = handoff::candidate_notes(considered, chosen, area_, r.candidates_left_out);
      // Built from r.candidates, so it must follow the line that fills them.
      r.looks = handoff::candidate_looks(considered, r.candidates);
      r.decision_us = micros_since(began);
      return r;
    };
    if (chosen.action == handoff::selection_action::handoff) {
      out_.decisions.push_back(traced(trace::decision_kind::handoff, handoff::handoff_rule(chosen, area_)));
      return chosen.target;
    }
    if (chosen.action == handoff::selection_action::bound_transition &&
        handoff::bound_changes(bound_, chosen.target.bound)) {
      // The record and the text both name the old bound, so they come before bound_ is changed.
      out_.decisions.push_back(traced(trace::decision_kind::bound_transition, trace::rule::bound_change));
      write("Transitioned from service bound " + std::to_string(bound_) + " to " + std::to_string(chosen.target.bound) +
            ".");
      bound_ = chosen.target.bound;
      happened(ahead::event_kind::bound_transition, area_, bound_);
    }
    return std::nullopt;
  }

  void hand_off(const handoff::candidate& target) {
    area_ = target.area;
    bound_ = target.bound;
    write("Handoff succeeded to [" + std::to_string(area_) + "(" + std::to_string(bound_) + ")] " +
          unit_.areas_.find(area_).description);
    // Belongs to the line just written, so nothing may be added to the events in between; area_ is
    // already the new one, so the look is towards the new satellite.
    out_.events.back().look = look_of(area_);
    happened(ahead::event_kind::handoff, area_, bound_);
  }

  // Needs this tick's path point to be in place. With points 5 to 9 inhibited and 10 transmitting,
  // the stretch is 5 to 9; an inhibited point 12 opens a new one. Reasons gather over the stretch
  // without repeats, in the order first met.
  void follow_stretch() {
    const std::size_t at = out_.path.size() - 1;
    if (transmit_) {
      open_ = false;
      return;
    }
    if (!open_) {
      out_.inhibited.push_back({at, at, {}});
      open_ = true;
    }
    inhibit_stretch& s = out_.inhibited.back();
    s.last = at;
    for (const std::string& r : reasons_) {
      if (std::find(s.reasons.begin(), s.reasons.end(), r) == s.reasons.end()) s.reasons.push_back(r);
    }
  }

  voyage_replay& unit_;
  replay_result& out_;
  double now_ = 0;
  kvnd::geo::geo_point where_;
  std::int32_t heading_ = 0;
  std::uint32_t area_ = 0, bound_ = 0;
  bool transmit_ = false;
  // ticked_state_ is the state at the end of the last tick, empty before the first.
  handoff::antenna_state state_, ticked_state_;
  handoff::blockage_state blockage_;
  kvnd::geo::disposition disposition_ = kvnd::geo::undetermined;
  std::uint32_t coordinated_area_ = 0;
  handoff::transmit_hold hold_;
  handoff::elevation_hold elevation_;
  kvnd::geo::disposition muted_by_ = kvnd::geo::undetermined;  // the position's mute under way
  std::uint32_t muted_area_ = 0;
  bool covered_ = true;
  ahead::fix_history fixes_;
  std::vector<std::string> reasons_;
  // Whether the last entry of out_.inhibited is still growing.
  bool open_ = false;
};

// The voyage must hold at least one fix, which read_track() ensures; front() and back() are
// undefined on an empty list.
replay_result voyage_replay::run(const track& voyage, const std::vector<double>& forecast_at) {
  replay_result out;
  ticker unit(*this, out);
  const auto& fixes = voyage.fixes;
  std::size_t asked = 0;  // forecast_at[asked] is the next to answer
  std::size_t i = 0;      // fixes[i] is the last fix at or before the tick
  // The step is added in the body because its length depends on whether a handoff was made.
  for (double t = fixes.front().seconds; t <= fixes.back().seconds;) {
    while (i + 1 < fixes.size() && fixes[i + 1].seconds <= t) ++i;
    kvnd::geo::geo_point where{fixes[i].longitude, fixes[i].latitude};
    if (i + 1 < fixes.size()) {
      // Above 0, because the loop above has passed every fix at or before t; of fixes with equal
      // times the last one is used.
      const double span = fixes[i + 1].seconds - fixes[i].seconds;
      // The tick at the fix before the gap is still made. With fixes at 0 and 3600 seconds and a
      // limit of 1800, t goes from 0 to 1 and then straight to 3600.
      if (!voyage.planned && span > settings_.longest_gap_s && t > fixes[i].seconds) {
        t = fixes[i + 1].seconds;  // no position in between: no tick either
        continue;
      }
      where = between(fixes[i], fixes[i + 1], (t - fixes[i].seconds) / span);
    }
    const acu_state state = fixes[i].state.value_or(acu_state::tracking);
    // The last fix has no leg ahead, so it keeps the heading of the leg that led to it; a lone fix
    // gets north.
    const std::int32_t heading = i + 1 < fixes.size() ? heading_of(fixes[i], fixes[i + 1])
                                 : i > 0              ? heading_of(fixes[i - 1], fixes[i])
                                                      : 0;
    const bool handed_off = unit.tick(t, where, heading, state);
    // Several times that fall due at one tick each get a forecast there, a time inside a gap waits
    // for the first tick after it, and times past the last tick get none.
    for (; asked < forecast_at.size() && forecast_at[asked] <= t; ++asked) unit.forecast();
    // With the default settings a handoff at 100 seconds puts the next tick at 115 instead of 101.
    t += static_cast<double>(handed_off ? settings_.handoff_tick_ms : settings_.tick_ms) / 1000.0;
  }
  return out;
}

}  // namespace replay
