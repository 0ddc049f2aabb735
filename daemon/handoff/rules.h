#pragma once
// The handoff engine's rules: functions of what the polls found and of the
// engine's state that say what to do, and do no I/O themselves. The tick
// polls, asks them, and carries out what they answer; voyage replay and the
// decision trace ask the same functions.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/geo/blockage_zones.h"
#include "common/geo/look_angles.h"
#include "common/trace/decision_record.h"
#include "daemon/acu/device.h"
#include "daemon/core/event.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/service_area.h"

namespace kvnd::handoff {

// The antenna's state as the engine last saw it; nothing before its first
// poll.
using antenna_state = std::optional<acu::acu_state>;

struct candidate {
  std::uint32_t area = 0;
  std::uint32_t bound = 0;
  friend bool operator==(const candidate&, const candidate&) = default;
};

// Blockage bookkeeping: the consecutive blockage polls (0 to 3), the areas
// recently left because of blockage with the milliseconds they stay listed,
// and the time before the next switch to a backup beam may happen.
struct blockage_state {
  int count = 0;
  std::map<std::uint32_t, std::int64_t> listed;
  std::int64_t check_ms = 0;
  friend bool operator==(const blockage_state&, const blockage_state&) = default;
};

// Tick step: one tick later. The check timer does not go below 0; listed
// areas whose time runs out leave the list.
blockage_state aged(blockage_state blockage, std::int64_t tick_ms);

// After an antenna poll that answered state: blockage counts up to 3; any
// other state clears the count and restarts the check timer.
blockage_state after_poll(blockage_state blockage, acu::acu_state state, std::int64_t check_timeout_ms);

// --- the modem's own report of its service area ---------------------------

struct modem_report {
  std::uint32_t current_area = 0;                        // the current area after the report
  bool automatic_off = false;                            // the modem's console took automatic handoff away
  std::vector<std::pair<severity, std::string>> events;  // category Modem
};
modem_report on_modem_report(std::uint32_t reported, std::uint32_t current_area);

// --- the transmit decision -------------------------------------------------

struct transmit_facts {
  bool polled = false;               // modem read and antenna polled in this tick
  std::uint32_t acu_failures = 0;    // consecutive failed antenna polls
  std::uint32_t modem_failures = 0;  // consecutive failed modem reads
  bool inhibit_on_acu_failure = true;
  antenna_state state;
  int blockage_count = 0;
};

enum class flag_change {
  keep,         // the flag keeps the previous tick's value
  forbid,       // transmission stops
  by_position,  // the geography decides: allowed only where it says so
};

struct transmit_step {
  flag_change change = flag_change::keep;
  bool send = false;  // tell the modem the resulting flag
};
transmit_step decide_transmit(const transmit_facts& facts);

// The rule behind a step that changes the flag.
trace::rule transmit_rule(const transmit_facts& facts, const transmit_step& step);

// The flag where the geography's disposition decides.
constexpr bool allowed_at(geo::disposition d) { return d == geo::transmit_allowed; }

// --- resuming transmission after a zone ------------------------------------

// When transmission may resume after the vessel left a zone that stopped
// it: once it has been outside for resume_ms and, after shoreline
// proximity, once no shoreline lies within the limit plus
// shoreline_margin_km. Both 0: at once. Entering a zone stops transmission
// at once whatever they are.
struct resume_rules {
  std::int64_t resume_ms = 0;
  double shoreline_margin_km = 0;
};

// The zone that last stopped transmission, for as long as it holds it off.
struct transmit_hold {
  geo::disposition zone = geo::undetermined;  // coordinated_area_forbids or near_shoreline while held
  std::uint32_t area = 0;                     // the coordinated area the zone came with
  // When the vessel was first seen outside the zone (monotonic
  // milliseconds); nothing while inside, or since a tick that did not look.
  std::optional<std::int64_t> outside_since_ms;
  bool traced = false;  // the hold has gone into the decision trace in this stretch
  friend bool operator==(const transmit_hold&, const transmit_hold&) = default;
};

enum class hold_reason {
  none,           // the position decides alone
  resume_wait,    // outside, but not for long enough
  resume_margin,  // out of shoreline proximity, but not by the margin
};

struct geography_step {
  geo::disposition disposition = geo::undetermined;  // what the flag, the events and the status go by
  std::uint32_t area = 0;
  transmit_hold hold;
  hold_reason held_by = hold_reason::none;
  // First tick of this stretch without transmission that a resume rule
  // holds it off: worth a record in the decision trace.
  bool trace_hold = false;
};

// at_limit and area: the geography's answer for the position at its limits
// (check_position). beyond_margin is asked only while shoreline proximity
// holds transmission off with a margin: whether no shoreline lies within
// the limit plus the margin.
geography_step hold_transmit(transmit_hold hold, geo::disposition at_limit, std::uint32_t area, std::int64_t now_ms,
                             const resume_rules& rules, const std::function<bool()>& beyond_margin);

// A tick that did not ask the geography: the time outside starts again at
// the next one that does.
transmit_hold unchecked(transmit_hold hold);

// The rule of a trace record for a hold.
trace::rule hold_rule(hold_reason reason);

// What the geography looked at, in words, for the decision trace: a zone
// entered, a hold and what ends it, or a resumption after one. before is
// the hold as the tick found it, limit_km the shoreline limit that applied
// (0 for none), segment_margin_km what the database adds to it.
std::string geography_detail(const transmit_hold& before, const geography_step& step, const resume_rules& rules,
                             double limit_km, double segment_margin_km, std::int64_t now_ms);

// --- choosing a beam -------------------------------------------------------

// Why area may not be handed to, in words; nothing when it may. It may when
// it is in the table, its band is the antenna's, and (asked last, as it
// reads a file) its modem configuration has a part for the modem:
// modem_refusal says why the modem configuration does not suit, or nothing
// when it does.
std::optional<std::string> refusal(const service_area_table& areas, std::uint32_t area, std::uint32_t antenna_band,
                                   const std::function<std::optional<std::string>(std::uint32_t)>& modem_refusal);

// "C", "X", "Ku", "Ka"; the number for another value.
std::string band_name(std::int64_t band);

// Areas off the blockage list first, by identifier; then the listed ones,
// the soonest to leave the list first.
void order_by_blockage(std::vector<candidate>& candidates, const std::map<std::uint32_t, std::int64_t>& listed);

struct selection_facts {
  std::uint32_t current_area = 0;
  antenna_state state;
  bool backup_beam_supported = false;
  std::int64_t list_timeout_ms = 0;
  std::int64_t check_timeout_ms = 0;
  // Areas whose satellite a blockage zone hides: passed over for a backup
  // beam while another backup is in sight (sky_rules.h).
  std::set<std::uint32_t> hidden = {};
};

enum class selection_action {
  none,              // nothing covers the vessel
  handoff,           // to target
  bound_transition,  // to target's bound within the current area, if it differs
};

struct selection {
  selection_action action = selection_action::none;
  candidate target;
  // The handoff leaves a blocked area for a backup beam.
  bool for_blockage = false;
  blockage_state blockage;  // the bookkeeping after the decision
};
// candidates: the usable (area, bound) pairs whose bound contains the
// vessel, one per area, in ascending area order.
selection select(std::vector<candidate> candidates, const selection_facts& facts, blockage_state blockage);

// An (area, bound) whose bound holds the vessel, and why the area may not
// be handed to (nothing when it may).
struct considered {
  candidate where;
  std::optional<std::string> refused;
  // Where the antenna would look for its satellite (nothing for an area the
  // table lacks), and the blockage zone that hides it, if one does.
  std::optional<geo::look_angles> look = {};
  std::optional<geo::blockage_zone> hidden_by = {};
};

// The rule that made the selection hand off.
trace::rule handoff_rule(const selection& chosen, std::uint32_t current_area);

// The candidates as the decision trace keeps them: the chosen one first,
// then the other usable ones as the selection ranked them, each with why it
// was passed over, then the refused ones with their reasons; at most
// trace::kept_candidates of them (left_out counts the rest).
std::vector<trace::candidate_note> candidate_notes(const std::vector<considered>& all, const selection& chosen,
                                                   std::uint32_t current_area, std::uint16_t& left_out);

// The look directions of the notes' candidates, in their order; empty when
// none was looked at.
std::vector<trace::candidate_look> candidate_looks(const std::vector<considered>& all,
                                                   const std::vector<trace::candidate_note>& notes);

// Whether the bound of the current area changes.
constexpr bool bound_changes(std::uint32_t current_bound, std::uint32_t bound) { return bound != current_bound; }

// --- pointing the antenna again -------------------------------------------

// The area the antenna must be pointed at again because it reports another
// satellite than the current area's; nothing when it needs none (no current
// area, an area the table lacks, no device, an unknown or matching
// satellite).
const service_area* repointing_target(const service_area_table& areas, std::uint32_t current_area,
                                      const acu::acu_status& antenna, bool has_device);

// --- what the tick writes -------------------------------------------------

// What the events of a tick compare: the state before and after it.
struct tick_view {
  bool modem_configured = false;
  std::string modem_error;
  std::string acu_error;
  antenna_state state;
  geo::disposition disposition = geo::undetermined;
  std::uint32_t coordinated_area = 0;
};

struct event_text {
  severity level;
  category kind;
  std::string text;
  friend bool operator==(const event_text&, const event_text&) = default;
};
std::vector<event_text> tick_events(const tick_view& before, const tick_view& after);

// "Transmit Enabled, ACU Tracking" and the other texts of a state.
std::string antenna_event_text(antenna_state state);

}  // namespace kvnd::handoff
