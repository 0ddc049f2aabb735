/*
 * Decides, from what the polls found and the state the engine keeps, whether the vessel may
 * transmit, which beam it uses, and what the events and the decision trace say about it. The
 * blockage bookkeeping and the transmit hold come in by value and go back changed, so the caller
 * must store the result for the next tick. aged and after_poll prepare the timers and counts that
 * select and decide_transmit test. hold_transmit then stretches a zone's stop beyond its edge.
 * candidate_notes repeats the ordering done in select, so the two must change together.
 */
#include "daemon/handoff/rules.h"

#include <algorithm>
#include <cstdio>

#include "daemon/handoff/sky_rules.h"

namespace kvnd::handoff {

using acu::acu_state;
using std::to_string;

// The timer is clamped because select tests check_ms for exactly 0. With a tick of 1000, a timer
// of 1500 goes to 500 and then 0, while a listed area with 1500 goes to 500 and is erased on the
// second tick.
blockage_state aged(blockage_state blockage, std::int64_t tick_ms) {
  blockage.check_ms = std::max<std::int64_t>(0, blockage.check_ms - tick_ms);
  for (auto it = blockage.listed.begin(); it != blockage.listed.end();) {
    it->second -= tick_ms;
    // erase returns the iterator after the removed entry; advancing the erased one would be
    // undefined behaviour.
    it = it->second <= 0 ? blockage.listed.erase(it) : std::next(it);
  }
  return blockage;
}

// Since every other state puts the timer back to its full length, it runs down only while blockage
// lasts. A short blockage therefore never brings select to a backup beam unless the timeout is as
// short.
blockage_state after_poll(blockage_state blockage, acu_state state, std::int64_t check_timeout_ms) {
  if (state == acu_state::blockage) {
    // Three is enough to count to: decide_transmit only asks whether the count is below 3, so the
    // first two blockage polls leave the decision to the position and the third forbids.
    blockage.count = std::min(blockage.count + 1, 3);
  } else {
    blockage.count = 0;
    blockage.check_ms = check_timeout_ms;
  }
  return blockage;
}

// The modem's answer wins in each case. From area 5, a report of 0 turns automatic handoff off and
// clears the area; a report of 7 warns of the mismatch and adopts 7. From area 0, a report of 7 is
// adopted without an event.
modem_report on_modem_report(std::uint32_t reported, std::uint32_t current_area) {
  modem_report report{current_area, false, {}};
  if (reported == 0 && current_area != 0) {
    report.events.emplace_back(severity::warning, "SOTM was disabled from modem console. Automatic handoffs disabled.");
    report.automatic_off = true;
  }
  if (reported != current_area) {
    if (reported != 0 && current_area != 0) {
      report.events.emplace_back(severity::warning,
                                 "Current service area mismatch, updated TARV to match modem. (modem = " +
                                     to_string(reported) + ", tarv = " + to_string(current_area) + ")");
    }
    report.current_area = reported;
  }
  return report;
}

// Without a poll the flag stays as it was until the third antenna failure in a row, and then only
// if inhibiting is configured. With a poll, tracking or a blockage of fewer than three polls lets
// the position decide; an empty state compares unequal to both and forbids.
transmit_step decide_transmit(const transmit_facts& facts) {
  using change = flag_change;
  if (!facts.polled) {
    // The flag is sent only when the modem answered in this poll.
    const bool forbid = facts.acu_failures >= 3 && facts.inhibit_on_acu_failure;
    return {forbid ? change::forbid : change::keep, facts.modem_failures == 0};
  }
  const bool tracking = facts.state == acu_state::tracking;
  const bool briefly_blocked = facts.state == acu_state::blockage && facts.blockage_count < 3;
  return {tracking || briefly_blocked ? change::by_position : change::forbid, true};
}

// The answer has meaning only for a step that changes the flag: an unpolled step that keeps it
// would also come out as acu_poll_failures.
trace::rule transmit_rule(const transmit_facts& facts, const transmit_step& step) {
  if (step.change == flag_change::by_position) return trace::rule::geography;
  return facts.polled ? trace::rule::antenna_state : trace::rule::acu_poll_failures;
}

// A hold starts inside a zone, gets its start time on the first tick outside, and ends when both
// resume rules are met. With resume_ms 60000 and outside since 100000, a tick at 130000 still
// holds (30000 < 60000) and one at 160000 releases.
geography_step hold_transmit(transmit_hold hold, geo::disposition at_limit, std::uint32_t area, std::int64_t now_ms,
                             const resume_rules& rules, const std::function<bool()>& beyond_margin) {
  // The traced mark survives going back into a zone during a hold, so a vessel weaving along an
  // edge gets one trace record for the whole stretch, not one for each exit.
  if (at_limit == geo::coordinated_area_forbids || at_limit == geo::near_shoreline) {
    // Inside: stop at once, and count the time outside afresh.
    const bool traced = hold.zone != geo::undetermined && hold.traced;
    return {at_limit, area, {at_limit, area, std::nullopt, traced}, hold_reason::none, false};
  }
  if (hold.zone == geo::undetermined) return {at_limit, area, {}, hold_reason::none, false};
  // Time outside runs from here even while the margin is what holds, so the two conditions overlap
  // instead of adding up.
  if (!hold.outside_since_ms) hold.outside_since_ms = now_ms;
  hold_reason reason = hold_reason::none;
  // The margin goes first, so resume_wait is reported only when the margin is already met or does
  // not apply.
  if (hold.zone == geo::near_shoreline && rules.shoreline_margin_km > 0 && !beyond_margin()) {
    reason = hold_reason::resume_margin;
  } else if (now_ms - *hold.outside_since_ms < rules.resume_ms) {
    reason = hold_reason::resume_wait;
  }
  if (reason == hold_reason::none) return {at_limit, area, {}, hold_reason::none, false};
  const bool first = !hold.traced;
  hold.traced = true;
  // The old zone is returned as the disposition in place of the position's own answer. That keeps
  // allowed_at false and prevents an exit event while the hold lasts.
  return {hold.zone, hold.area, hold, reason, first};
}

// Zone, area and traced stay, so the hold itself goes on. Only the clock is dropped, because
// nobody knows where the vessel was during this tick.
transmit_hold unchecked(transmit_hold hold) {
  hold.outside_since_ms.reset();
  return hold;
}

// Meant for a step that is held: hold_reason::none would also give resume_wait.
trace::rule hold_rule(hold_reason reason) {
  return reason == hold_reason::resume_margin ? trace::rule::resume_margin : trace::rule::resume_wait;
}

namespace {

// %g drops trailing zeros, so 5.0 reads "5 km" and 2.5 reads "2.5 km".
std::string km_text(double km) {
  char text[32];
  std::snprintf(text, sizeof text, "%g km", km);
  return text;
}

// Any zone other than a coordinated area reads as shoreline proximity, so pass only a zone that
// can hold transmission.
std::string zone_text(geo::disposition zone, std::uint32_t area) {
  return zone == geo::coordinated_area_forbids ? "coordinated area " + to_string(area) : "shoreline proximity";
}

// Whole seconds, rounded down: 1999 ms reads "1 s".
std::string seconds_text(std::int64_t ms) { return to_string(ms / 1000) + " s"; }

}  // namespace

// Without a hold reason the step is a zone entered, a resumption or nothing to tell; otherwise it
// is a hold. With a limit of 5 km, a margin of 2, no segment margin and resume_ms 60000, a hold 12
// s old reads "out of shoreline proximity for 12 s: resumes once no shoreline is within 7 km and
// after 60 s outside".
std::string geography_detail(const transmit_hold& before, const geography_step& step, const resume_rules& rules,
                             double limit_km, double segment_margin_km, std::int64_t now_ms) {
  const bool shoreline = step.disposition == geo::near_shoreline;
  if (step.held_by == hold_reason::none) {
    if (step.disposition == geo::coordinated_area_forbids) return "inside coordinated area " + to_string(step.area);
    if (shoreline) {
      std::string text = "shoreline within " + km_text(limit_km);
      if (segment_margin_km > 0) {
        text += " + " + km_text(segment_margin_km) + " (half the database's longest segment)";
      }
      return text;
    }
    if (before.zone == geo::undetermined) return {};
    std::string text = "out of " + zone_text(before.zone, before.area);
    // The start time comes from before, since a released step carries an empty hold.
    if (rules.resume_ms > 0) text += " for " + seconds_text(now_ms - before.outside_since_ms.value_or(now_ms));
    if (before.zone == geo::near_shoreline && rules.shoreline_margin_km > 0) {
      text += ", no shoreline within " + km_text(limit_km + rules.shoreline_margin_km + segment_margin_km);
    }
    return text;
  }
  // Here the time comes from the step's hold: on the first tick outside, before has no start time
  // yet.
  std::string text = "out of " + zone_text(step.disposition, step.area) + " for " +
                     seconds_text(now_ms - step.hold.outside_since_ms.value_or(now_ms)) + ": resumes ";
  if (shoreline && rules.shoreline_margin_km > 0) {
    text += "once no shoreline is within " + km_text(limit_km + rules.shoreline_margin_km + segment_margin_km);
    if (rules.resume_ms > 0) text += " and ";
  }
  if (rules.resume_ms > 0) text += "after " + seconds_text(rules.resume_ms) + " outside";
  return text;
}

// 0 gives "C" and 3 gives "Ka"; 4 or a negative value is printed as a number.
std::string band_name(std::int64_t band) {
  static const char* const names[] = {"C", "X", "Ku", "Ka"};
  return band >= 0 && band < 4 ? names[band] : to_string(band);
}

// The table check must stay first, because find throws for an unknown area.
std::optional<std::string> refusal(const service_area_table& areas, std::uint32_t area, std::uint32_t antenna_band,
                                   const std::function<std::optional<std::string>(std::uint32_t)>& modem_refusal) {
  if (!areas.exists(area)) return "not in the service area table";
  const std::int64_t band = areas.find(area).frequency_band;
  // Both sides are compared as 64-bit signed values, so a band of -1 in the table cannot match a
  // large unsigned antenna band.
  if (band != std::int64_t{antenna_band}) {
    return "its band " + band_name(band) + " is not the antenna's band " + band_name(antenna_band);
  }
  return modem_refusal(area);
}

// With area 3 listed for 5000 ms, area 9 for 2000 ms and area 5 not listed, the order becomes 5,
// 9, 3.
void order_by_blockage(std::vector<candidate>& candidates, const std::map<std::uint32_t, std::int64_t>& listed) {
  std::sort(candidates.begin(), candidates.end(), [&](const candidate& a, const candidate& b) {
    const auto la = listed.find(a.area);
    const auto lb = listed.find(b.area);
    const bool a_listed = la != listed.end();
    const bool b_listed = lb != listed.end();
    if (a_listed != b_listed) return !a_listed;
    if (!a_listed) return a.area < b.area;
    return la->second < lb->second;
  });
}

// A vessel outside the current area's bounds goes to the first candidate, which is the lowest
// identifier given the ascending input. While the current area still covers it, only a blockage
// that outlasted the check timer can cause a handoff.
selection select(std::vector<candidate> candidates, const selection_facts& facts, blockage_state blockage) {
  using action = selection_action;
  if (candidates.empty()) return {action::none, {}, false, std::move(blockage)};
  const auto current = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const candidate& c) { return c.area == facts.current_area; });
  if (current == candidates.end()) return {action::handoff, candidates.front(), false, std::move(blockage)};

  // Copied because sorting moves the elements, and current would then point at some other
  // candidate.
  const candidate pair = *current;
  const bool blocked = facts.state == acu_state::blockage;
  if (facts.backup_beam_supported && blockage.check_ms == 0 && blocked) {
    // Listing the current area with the full timeout ranks it behind unlisted areas and those
    // listed with less time left. The entry is made even when no other candidate exists; the timer
    // then stays at 0 and the next blocked tick renews it.
    blockage.listed[facts.current_area] = facts.list_timeout_ms;
    order_by_blockage(candidates, blockage.listed);
    prefer_clear_sky(candidates, facts.current_area, facts.hidden);
    if (candidates.front().area != facts.current_area) {
      // Restarting the timer gives the antenna time to find the new satellite before another
      // switch may follow.
      blockage.check_ms = facts.check_timeout_ms;
      return {action::handoff, candidates.front(), true, std::move(blockage)};
    }
  } else if (!blocked) {
    // An area seen without blockage loses its entry before its time runs out.
    blockage.listed.erase(facts.current_area);
  }
  return {action::bound_transition, pair, false, std::move(blockage)};
}

trace::rule handoff_rule(const selection& chosen, std::uint32_t current_area) {
  if (chosen.for_blockage) return trace::rule::backup_beam;
  return current_area == 0 ? trace::rule::first_area : trace::rule::left_coverage;
}

// Rebuilds the ranking from the usable candidates with the list as select left it, which already
// holds the blocked area, so the notes follow the order the choice was made in. Unless the handoff
// was for blockage, the input order stands.
std::vector<trace::candidate_note> candidate_notes(const std::vector<considered>& all, const selection& chosen,
                                                   std::uint32_t current_area, std::uint16_t& left_out) {
  std::vector<trace::candidate_note> notes;
  std::vector<candidate> ranked;
  std::set<std::uint32_t> hidden;
  for (const considered& c : all) {
    if (c.refused) continue;
    ranked.push_back(c.where);
    if (c.hidden_by) hidden.insert(c.where.area);
  }
  bool sky_decided = false;
  if (chosen.for_blockage) {
    order_by_blockage(ranked, chosen.blockage.listed);
    sky_decided = prefer_clear_sky(ranked, current_area, hidden);
  }
  const bool chose = chosen.action != selection_action::none;
  // A bound transition counts as a choice too; its target is the current area.
  if (chose) notes.push_back({chosen.target.area, chosen.target.bound, true, true, {}});
  for (const candidate& c : ranked) {
    if (chose && c.area == chosen.target.area) continue;
    std::string why;
    const auto seen = std::find_if(all.begin(), all.end(), [&](const considered& k) { return k.where == c; });
    // Reasons go from the most specific to the most general. seen always points at an element,
    // since ranked was filled from all.
    if (sky_decided && c.area != current_area && seen->hidden_by && seen->look) {
      why = hidden_note(*seen->hidden_by, *seen->look);
    } else if (const auto listed = chosen.blockage.listed.find(c.area); listed != chosen.blockage.listed.end()) {
      // Rounded up, so 1500 ms reads "2 s" and the last millisecond still reads "1 s".
      why = "on the blockage list for " + to_string((listed->second + 999) / 1000) + " s more";
    } else if (chosen.action == selection_action::bound_transition) {
      why = "the current area " + to_string(current_area) + " still covers the vessel";
    } else {
      why = "area " + to_string(chosen.target.area) + " comes first";
    }
    notes.push_back({c.area, c.bound, true, false, std::move(why)});
  }
  for (const considered& c : all) {
    if (c.refused) notes.push_back({c.where.area, c.where.bound, false, false, *c.refused});
  }
  left_out = 0;
  // The chosen candidate stands first and the refused ones last, so the cut drops refused ones
  // before usable ones.
  if (notes.size() > trace::kept_candidates) {
    left_out = static_cast<std::uint16_t>(notes.size() - trace::kept_candidates);
    notes.resize(trace::kept_candidates);
  }
  return notes;
}

// Takes the notes after their cut, so both lists have the same length. A note without a look gets
// an empty entry, which keeps the positions matched.
std::vector<trace::candidate_look> candidate_looks(const std::vector<considered>& all,
                                                   const std::vector<trace::candidate_note>& notes) {
  std::vector<trace::candidate_look> looks;
  bool any = false;
  for (const trace::candidate_note& n : notes) {
    const auto seen = std::find_if(all.begin(), all.end(), [&](const considered& c) {
      return c.where == candidate{n.area, n.bound};
    });
    looks.push_back(seen != all.end() && seen->look ? traced_look(*seen->look) : trace::candidate_look{});
    any = any || looks.back().known;
  }
  if (!any) looks.clear();
  return looks;
}

// The result points into areas and is valid only as long as that entry stays there. The longitudes
// must be equal to the last digit to count as the same satellite.
const service_area* repointing_target(const service_area_table& areas, std::uint32_t current_area,
                                      const acu::acu_status& antenna, bool has_device) {
  // An area the modem reports but the table lacks has no satellite to
  // compare with: nothing to correct.
  if (current_area == 0 || !areas.exists(current_area) || !has_device) return nullptr;
  const service_area& area = areas.find(current_area);
  if (!antenna.satellite_known || antenna.satellite_longitude == area.orbital_position) return nullptr;
  return &area;
}

std::string antenna_event_text(antenna_state state) {
  if (!state) return "Transmit Disabled, ACU in unknown state";
  switch (*state) {
    case acu_state::tracking:
      return "Transmit Enabled, ACU Tracking";
    case acu_state::searching:
      return "Transmit Disabled, ACU Searching";
    case acu_state::blockage:
      return "Transmit Disabled, ACU Blockage";
    case acu_state::failure:
      return "Transmit Disabled, ACU Failure";
    default:
      return "Transmit Disabled, ACU in unknown state";
  }
}

namespace {

// An empty state equals neither value and is therefore major.
severity antenna_event_severity(antenna_state state) {
  return state == acu_state::tracking || state == acu_state::searching ? severity::informational : severity::major;
}

std::string geography_event_text(geo::disposition disposition, std::uint32_t area) {
  switch (disposition) {
    case geo::coordinated_area_forbids:
      return "Entered coordinated area " + to_string(area);
    case geo::near_shoreline:
      return "Entered shoreline proximity";
    case geo::transmit_allowed:
      return "Exited geographic blockage";
    case geo::low_elevation:
      return "Entered low satellite elevation";
    default:
      return "unknown transmit disposition";
  }
}

}  // namespace

// Only differences between the two views give events, so a lasting condition is reported once. The
// antenna's events also depend on the modem being configured.
std::vector<event_text> tick_events(const tick_view& before, const tick_view& after) {
  std::vector<event_text> events;
  if (after.modem_configured) {
    if (after.modem_error != before.modem_error) {
      if (after.modem_error.empty()) {
        events.push_back({severity::informational, category::modem, "Modem OK"});
      } else {
        events.push_back({severity::major, category::modem, after.modem_error});
      }
    }
    // An error text takes precedence over the state. When the error clears and the state is
    // unchanged, the state's text announces the recovery.
    if (after.acu_error != before.acu_error || after.state != before.state) {
      if (!after.acu_error.empty()) {
        events.push_back({severity::major, category::acu, after.acu_error});
      } else {
        events.push_back({antenna_event_severity(after.state), category::acu, antenna_event_text(after.state)});
      }
    }
  }
  // The first known disposition gives no event. A change of area alone does: going from
  // coordinated area 7 to 12 reads "Entered coordinated area 12".
  if (before.disposition != geo::undetermined &&
      (after.disposition != before.disposition || after.coordinated_area != before.coordinated_area)) {
    // Leaving the elevation rule's mute is said as such; every other change
    // in the words the unit has always used.
    const bool elevation_over = before.disposition == geo::low_elevation && after.disposition == geo::transmit_allowed;
    events.push_back({severity::informational, category::map,
                      elevation_over ? "Exited low satellite elevation"
                                     : geography_event_text(after.disposition, after.coordinated_area)});
  }
  return events;
}

}  // namespace kvnd::handoff
