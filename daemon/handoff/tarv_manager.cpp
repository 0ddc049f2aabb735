/*
 * Runs the periodic loop that decides whether the modem may transmit and which service area and
 * bound it uses. A tick polls the modem and the antenna, settles the transmit flag and, if both
 * polls succeeded, looks for a better beam or corrects the antenna's pointing. Modem exchanges are
 * coroutines held in modem_tasks_; a handoff is queued by the tick and runs as a task of its own.
 * Ticks, handoffs and tracking records share members such as current_area_ and last_acu_, so these
 * can change across a co_await. The settings and the area table must be loaded before the first
 * tick.
 */
#include "daemon/handoff/tarv_manager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/geo/geography_status.h"
#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/acu/acu_manager.h"
#include "daemon/core/event.h"
#include "daemon/geo/map_manager.h"
#include "daemon/logs/tracking_log_manager.h"

namespace kvnd {

namespace {

namespace code = multicommand::code;

using acu::acu_state;
using std::to_string;

// The tracking record runs this long after the start, then every
// TRACKING-PERIOD minutes.
constexpr std::chrono::seconds first_tracking_record{10};

using clock = std::chrono::steady_clock;

// Elapsed time since began, cut to 32 bits: the microsecond count wraps after about 71 minutes,
// the millisecond count below after about 49 days.
std::uint32_t micros(clock::time_point began) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - began).count());
}
std::uint32_t millis(clock::time_point began) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - began).count());
}

// Milliseconds on the monotonic clock.
std::int64_t monotonic_ms(clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Six decimals show a value in millionths without loss: -12345678 becomes "-12.345678".
std::string degrees_text(std::int32_t millionths) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", millionths / 1e6);
  return text;
}

}  // namespace

// The table ties command codes to handlers; the plain and wide forms of a command share one
// handler, as do the read and set codes of the two inhibit switches. A new command needs its entry
// here to reach its method.
tarv_manager::tarv_manager(std::span<const acu::driver_entry> drivers, multicommand::endpoint* management,
                           const management_link* link)
    : handlers_(*this, {{code::presence_check, &tarv_manager::on_presence},
                        {code::acu_poll_statistics, &tarv_manager::on_acu_statistics},
                        {code::acu_poll_statistics_wide, &tarv_manager::on_acu_statistics},
                        {code::modem_poll_statistics, &tarv_manager::on_modem_statistics},
                        {code::modem_poll_statistics_wide, &tarv_manager::on_modem_statistics},
                        {code::clear_poll_statistics, &tarv_manager::on_clear_statistics},
                        {code::status_report, &tarv_manager::on_status_report},
                        {code::status_report_wide, &tarv_manager::on_status_report},
                        {code::status_text, &tarv_manager::on_status_text},
                        {code::status_text_wide, &tarv_manager::on_status_text},
                        {code::read_modem_address_and_model, &tarv_manager::on_read_modem},
                        {code::set_modem_address_and_model, &tarv_manager::on_set_modem},
                        {code::read_automatic_handoff, &tarv_manager::on_read_automatic},
                        {code::read_automatic_handoff_wide, &tarv_manager::on_read_automatic},
                        {code::set_automatic_handoff, &tarv_manager::on_set_automatic},
                        {code::manual_handoff, &tarv_manager::on_manual_handoff},
                        {code::manual_handoff_wide, &tarv_manager::on_manual_handoff},
                        {code::read_default_shoreline_distance, &tarv_manager::on_read_shoreline},
                        {code::set_default_shoreline_distance, &tarv_manager::on_set_shoreline},
                        {code::set_stealth_mode, &tarv_manager::on_set_stealth},
                        {code::list_service_bounds, &tarv_manager::on_list_bounds},
                        {code::list_service_bounds_wide, &tarv_manager::on_list_bounds},
                        {code::read_service_area, &tarv_manager::on_read_area},
                        {code::read_service_area_wide, &tarv_manager::on_read_area},
                        {code::list_service_areas, &tarv_manager::on_list_areas},
                        {code::list_service_areas_wide, &tarv_manager::on_list_areas},
                        {code::read_tx_inhibit_on_acu_poll_failure, &tarv_manager::on_acu_inhibit},
                        {code::set_tx_inhibit_on_acu_poll_failure, &tarv_manager::on_acu_inhibit},
                        {code::read_tx_inhibit_on_shoreline_hit, &tarv_manager::on_shore_inhibit},
                        {code::set_tx_inhibit_on_shoreline_hit, &tarv_manager::on_shore_inhibit},
                        {code::read_decision_records, &tarv_manager::on_read_trace},
                        {code::read_geography_status, &tarv_manager::on_read_geography},
                        {code::read_look_ahead, &tarv_manager::on_read_ahead}}),
      map_(add_child<map_manager>()),
      acu_(add_child<acu_manager>(drivers)),
      modem_(map_),
      link_(link) {
  modem_.management = management;
}

// start_handoff may have left the work item on the main queue; it is taken off so that the queue
// does not call into a destroyed manager.
tarv_manager::~tarv_manager() { main_queue().remove(handoff_work_); }

// Everything is read and checked into a plain struct before on_load assigns a member, so a value
// that throws leaves the settings in force untouched. The parameters read with an _or call bring
// their own default.
tarv_manager::settings tarv_manager::read_settings(const parameter_set& p) {
  settings s;
  s.tick_delay_ms = p.get_int("TICK-DELAY");
  s.handoff_tick_delay_ms = p.get_int("HANDOFF-TICK-DELAY");
  s.tracking_period_minutes = p.get_int("TRACKING-PERIOD");
  s.modem_address = p.get_ipv4("REMOTE-MODEM-ADDRESS");
  s.modem_type = static_cast<modem_model>(p.get_enum("REMOTE-MODEM-TYPE", modem_types));
  s.config_root = p.get_text("CONFIG-ROOT");
  s.attempts = static_cast<unsigned>(p.get_int("MCMD-RETRY-COUNT"));
  s.wait = std::chrono::milliseconds(p.get_int("MCMD-RETRY-DELAY"));
  s.shoreline_km = p.get_real("SHORELINE-INHIBIT");
  s.stealth = p.get_bool("STEALTH-MODE");
  s.blockage_list_timeout_s = p.get_int("BLOCKAGE-LIST-TIMEOUT");
  s.blockage_check_timeout_s = p.get_int("BLOCKAGE-CHECK-TIMEOUT");
  s.tx_inhibit_on_acu_failure = p.get_bool("TX-INHIBIT-ON-ACU-POLL-FAILURE");
  s.shoreline_inhibit = p.get_bool("TX-INHIBIT-ON-SHORELINE-HIT");
  s.resume_seconds = p.get_int_or("INHIBIT-RESUME-SECONDS", 0);
  if (s.resume_seconds < 0) throw std::runtime_error("INHIBIT-RESUME-SECONDS must be 0 or more seconds");
  s.resume_margin_km = p.get_real_or("SHORELINE-RESUME-MARGIN", 0);
  // The negated comparison also refuses a NaN, for which >= is false; a plain "< 0" would let it
  // through. MIN-ELEVATION below is tested the same way, and its upper end, 90, is itself refused.
  if (!(s.resume_margin_km >= 0)) throw std::runtime_error("SHORELINE-RESUME-MARGIN must be 0 or more kilometres");
  s.min_elevation = p.get_real_or("MIN-ELEVATION", 0);
  if (!(s.min_elevation >= 0 && s.min_elevation < 90))
    throw std::runtime_error("MIN-ELEVATION must be 0 to 90 degrees");
  try {
    s.zones = geo::parse_blockage_zones(p.get_text_or("BLOCKAGE-ZONES", ""));
  } catch (const std::invalid_argument& failure) {
    throw std::runtime_error(std::string("BLOCKAGE-ZONES: ") + failure.what());
  }
  s.lookahead_minutes = p.get_int_or("LOOKAHEAD-MINUTES", 60);
  // Both ends are accepted: 0, and 1440 minutes, which is one day.
  if (s.lookahead_minutes < 0 || s.lookahead_minutes > 1440) {
    throw std::runtime_error("LOOKAHEAD-MINUTES must be 0 to 1440 minutes");
  }
  return s;
}

void tarv_manager::on_load(const config_arg& arg) {
  const settings s = read_settings(arg.params);
  tick_delay_ms_ = s.tick_delay_ms;
  handoff_tick_delay_ms_ = s.handoff_tick_delay_ms;
  tracking_period_minutes_ = s.tracking_period_minutes;
  modem_.settings.address = s.modem_address;
  modem_.settings.model = s.modem_type;
  config_root_ = s.config_root;
  modem_.settings.attempts = s.attempts;
  modem_.settings.wait = s.wait;
  shoreline_km_ = s.shoreline_km;
  stealth_ = s.stealth;
  blockage_list_timeout_s_ = s.blockage_list_timeout_s;
  blockage_check_timeout_s_ = s.blockage_check_timeout_s;
  tx_inhibit_on_acu_failure_ = s.tx_inhibit_on_acu_failure;
  map_.shoreline_inhibit = s.shoreline_inhibit;
  // Seconds become milliseconds, the unit of the monotonic times given to hold_transmit; the value
  // is widened first so that the product cannot overflow an int.
  resume_ = {std::int64_t{s.resume_seconds} * 1000, s.resume_margin_km};
  min_elevation_ = s.min_elevation;
  zones_ = s.zones;
  lookahead_minutes_ = s.lookahead_minutes;

  modem_.settings.config_root = config_root_;
  // Three tick delays in seconds. The division comes first and drops the fraction: 10000 ms gives
  // 30, and 2500 ms counts as 2 s and gives 6.
  modem_.settings.hold_seconds = static_cast<std::uint16_t>(3 * (tick_delay_ms_ / 1000));
  // Comes after config_root_ is set, because the paths of the table and of the bound files are
  // built from it.
  load_service_area_table();
}

void tarv_manager::on_start() {
  tick_.schedule_after(std::chrono::milliseconds(0));
  tracking_.schedule_after(first_tracking_record);
  blockage_.check_ms = 0;
  started_ = std::chrono::steady_clock::now();
}

void tarv_manager::on_stop() {
  // A stopped engine neither ticks nor tracks, nor goes on with exchanges
  // under way.
  tick_.cancel();
  tracking_.cancel();
  modem_tasks_.clear();
}

// The names must match those in read_settings, or a saved value is not found at the next load.
// Whether automatic handoff is on is not among the values written.
void tarv_manager::on_save(parameter_set& into) {
  into.put_ipv4("REMOTE-MODEM-ADDRESS", modem_.settings.address);
  into.put_enum("REMOTE-MODEM-TYPE", static_cast<int>(modem_.settings.model), modem_types);
  into.put_real("SHORELINE-INHIBIT", shoreline_km_);
  into.put_bool("STEALTH-MODE", stealth_);
  into.put_bool("TX-INHIBIT-ON-ACU-POLL-FAILURE", tx_inhibit_on_acu_failure_);
  into.put_bool("TX-INHIBIT-ON-SHORELINE-HIT", map_.shoreline_inhibit);
}

void tarv_manager::load_service_area_table() {
  try {
    // The file name is appended to the root as it stands, so CONFIG-ROOT has to end with its path
    // separator.
    load_service_area_file(config_root_ + "service-areas", areas_);
  } catch (const std::exception& failure) {
    log_event(severity::major, category::config,
              std::string(failure.what()) + " error while loading service area table");
    // The bound files are found through the ids in the table, so a failed table ends the loading
    // here. The failure is logged and not thrown, which lets on_load finish.
    return;
  }
  load_bound_files();
}

void tarv_manager::load_bound_files() {
  // The id names the file: area 12 reads service-bounds-12. The try sits inside the loop so that
  // one bad file does not keep the later areas from loading.
  for (const auto& [id, area] : areas_) {
    const std::string name = "service-bounds-" + to_string(id);
    try {
      map_.load_bound_file(id, config_root_ + name);
    } catch (const std::exception& failure) {
      // An area without its bounds is simply never selected by position; a
      // file that is there but does not read (damaged on the storage) is
      // said.
      if (std::filesystem::exists(config_root_ + name)) {
        log_event(severity::major, category::config, name + ": " + failure.what());
      }
    }
  }
}

// --- the tick ---------------------------------------------------------------

handoff::tick_view tarv_manager::view(handoff::antenna_state state) const {
  // The snapshot that tick_events compares. The antenna state is a parameter because the two sides
  // take it from different members: ticked_acu_state_ before the tick, acu_state_ after it.
  return {modem_poll_.configured, modem_poll_.error, acu_poll_.error, state, disposition_, coordinated_area_};
}

// The coroutine outlives this call, so modem_tasks_ keeps it; on_stop drops it from there.
void tarv_manager::tick() { modem_tasks_.add(run_tick()); }

task<> tarv_manager::run_tick() {
  // The state this tick's events compare with is the one its previous poll
  // saw, not the tracking record's poll in between: every change of state
  // is written once, whichever poll sees it first.
  const handoff::tick_view before = view(ticked_acu_state_);
  // Cleared after the snapshot: the view before the tick still holds the previous errors, so an
  // error that has gone shows up as a difference.
  modem_poll_.error.clear();
  acu_poll_.error.clear();
  // start_handoff sets this again if select() chooses a new area; both the pointing check and the
  // delay to the next tick depend on it.
  handoff_started_ = false;
  std::exception_ptr failure;
  try {
    blockage_ = handoff::aged(std::move(blockage_), tick_delay_ms_);
    const bool polled = co_await poll();
    // Runs after a failed poll too, since the count of failures is itself one of the facts that
    // decide transmission.
    co_await decide_transmit(polled);
    // Choosing a beam needs a position and a modem area read in this tick; with either missing,
    // the present beam is left alone.
    if (polled) {
      std::optional<bound_change> change;
      if (auto_handoff_) change = select();
      // A change of bound is awaited within the tick, whereas a handoff is queued by select() and
      // runs as a task of its own.
      if (change) co_await transition_bound(std::move(*change));
      // With a handoff queued, the antenna is about to be sent to another satellite; correcting it
      // towards the old area's would work against that.
      if (!handoff_started_) check_pointing();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Scheduled at the end of the work, so a slow modem exchange stretches the period instead of
  // letting two ticks overlap.
  schedule_next_tick();
  // The failure ends the daemon; its tick stays regular until then.
  if (failure) std::rethrow_exception(failure);
  // Compared last, when the polls and the decisions have left their errors and dispositions. A
  // tick that failed with an exception does not get here.
  for (const handoff::event_text& e : handoff::tick_events(before, view(acu_state_)))
    log_event(e.level, e.kind, e.text);
  ticked_acu_state_ = acu_state_;
}

void tarv_manager::schedule_next_tick() {
  tick_.schedule_after(std::chrono::milliseconds(handoff_started_ ? handoff_tick_delay_ms_ : tick_delay_ms_));
}

// Polls the modem first, because its status gives the antenna its receive hint. The result is true
// only when both answered; a missing or unconfigured one counts as not polled.
task<bool> tarv_manager::poll() {
  last_poll_time_ = static_cast<std::uint32_t>(std::time(nullptr));
  modem_poll_.configured = !modem_.settings.address.is_any();
  std::optional<std::vector<std::uint8_t>> status;
  if (modem_poll_.configured) {
    ++modem_poll_.polls;
    try {
      const std::uint32_t reported = co_await modem_.read_current_area();
      status = co_await modem_.read_status();
      // The modem's own report is weighed against the area the engine believes in, and the result
      // becomes current_area_. If it switches automatic handoff off, that holds for this same
      // tick, as select() is called later.
      const handoff::modem_report report = handoff::on_modem_report(reported, current_area_);
      for (const auto& [level, text] : report.events) log_event(level, category::modem, text);
      if (report.automatic_off) auto_handoff_ = false;
      current_area_ = report.current_area;
    } catch (const std::exception& failure) {
      ++modem_poll_.errors;
      modem_poll_.error = failure.what();
      // The status may already have been read when a later step threw; dropping it makes the modem
      // poll count as failed and gives the antenna no hint.
      status.reset();
    }
  }
  const bool modem_read = status.has_value();

  // Null covers both an absent controller and one that is not ready; neither adds to the antenna's
  // poll or error counts.
  acu::device* device = ready_antenna();
  acu_poll_.configured = device != nullptr;
  bool acu_polled = false;
  if (acu_poll_.configured) {
    ++acu_poll_.polls;
    try {
      const acu::acu_status& polled = poll_antenna(*device, status);
      // Reached only when the poll returned, so the course estimate gets no repeated fix from a
      // failed one.
      note_position(polled);
      blockage_ =
          handoff::after_poll(std::move(blockage_), polled.state, std::int64_t{blockage_check_timeout_s_} * 1000);
      // Set last, so that an exception in any step above counts as a failed poll.
      acu_polled = true;
    } catch (const std::exception& failure) {
      ++acu_poll_.errors;
      acu_poll_.error = failure.what();
    }
  }
  // Both outcomes are reported on each pass, failures included; decide_transmit reads the
  // consecutive failures afterwards.
  acu_poll_.update(acu_polled);
  modem_poll_.update(modem_read);
  co_return acu_polled&& modem_read;
}

acu::poll_hint tarv_manager::hint_from(const std::optional<std::vector<std::uint8_t>>& status) const {
  // Without a modem status the antenna is polled with a default hint.
  if (!status) return {};
  const receive_hint hint = modem_control::hint_of(modem_.settings.model, *status);
  return {hint.lock, hint.level};
}

acu::device* tarv_manager::ready_antenna() {
  acu::device* device = acu_.device();
  return device != nullptr && acu_.ready() ? device : nullptr;
}

const acu::acu_status& tarv_manager::poll_antenna(acu::device& device,
                                                  const std::optional<std::vector<std::uint8_t>>& status) {
  acu::acu_status polled;
  polled.satellite_known = true;
  // The driver fills a local copy. If it throws, last_acu_ and acu_state_ keep the values of the
  // last poll that returned. The reference handed back is to last_acu_ itself, so a later poll
  // changes what the caller sees through it.
  device.poll(hint_from(status), polled);
  last_acu_ = polled;
  acu_state_ = polled.state;
  return last_acu_;
}

// Settles tx_allowed_ from the poll results and, where those leave it to geography, from the
// position. A change of the flag is traced before the modem is told.
task<> tarv_manager::decide_transmit(bool polled) {
  const clock::time_point began = clock::now();
  const bool was_allowed = tx_allowed_;
  const geo::disposition was_disposition = disposition_;
  const handoff::transmit_facts facts{polled,
                                      acu_poll_.consecutive_failures,
                                      modem_poll_.consecutive_failures,
                                      tx_inhibit_on_acu_failure_,
                                      acu_state_,
                                      blockage_.count};
  const handoff::transmit_step step = handoff::decide_transmit(facts);
  std::string geography;  // what the position decided, for the trace
  switch (step.change) {
    case handoff::flag_change::keep:
    case handoff::flag_change::forbid:
      if (step.change == handoff::flag_change::forbid) tx_allowed_ = false;
      // The position was not checked on these paths, so the shoreline hold is marked unchecked and
      // no reason for holding is kept. disposition_ is left at its last value.
      hold_ = handoff::unchecked(std::move(hold_));
      held_by_ = handoff::hold_reason::none;
      break;
    case handoff::flag_change::by_position: {
      const geo::geo_point where{last_acu_.longitude, last_acu_.latitude};
      // The verdict is refined in steps: the map's raw result, then the resume hold, then the
      // satellite's elevation. The flag follows from the last of these, so a new rule has to come
      // before allowed_at.
      const auto check = map_.check_position(where, shoreline_km_);
      const handoff::transmit_hold before = hold_;
      const std::int64_t now_ms = monotonic_ms(began);
      // The check with the resume margin is passed as a callback, so that hold_transmit decides
      // whether to ask the map a second time. The time is that of the decision's start, the same
      // one the detail text uses.
      const handoff::geography_step held = handoff::hold_transmit(
          hold_, check.result, check.area, now_ms, resume_,
          [&] { return map_.clear_of_shoreline(where, shoreline_km_, resume_.shoreline_margin_km); });
      hold_ = held.hold;
      held_by_ = held.held_by;
      disposition_ = apply_elevation(held.disposition);
      coordinated_area_ = held.area;
      tx_allowed_ = handoff::allowed_at(disposition_);
      geography =
          handoff::geography_detail(before, held, resume_, check.shoreline_km, map_.shoreline_margin_km(), now_ms);
      // Traced apart from the change of the flag below, because a hold can be worth a record while
      // the flag stays as it was.
      if (held.trace_hold) {
        trace::decision_record record = decision(trace::decision_kind::transmit, handoff::hold_rule(held.held_by));
        record.decision_us = micros(began);
        record.detail = geography;
        trace_.add(std::move(record));
      }
      break;
    }
  }
  // An unchanged flag leaves no record here, which keeps steady ticks out of the trace.
  if (tx_allowed_ != was_allowed) {
    trace::rule fired = handoff::transmit_rule(facts, step);
    // disposition_ has been overwritten by now, so the copy taken at the start is needed to see
    // whether the elevation rule began or ended the prohibition.
    if (step.change == handoff::flag_change::by_position) fired = handoff::position_rule(was_disposition, disposition_);
    trace::decision_record record = decision(trace::decision_kind::transmit, fired);
    record.decision_us = micros(began);
    if (fired == trace::rule::elevation) {
      const auto look = look_of(current_area_);
      record.detail = handoff::elevation_detail(look ? look->elevation : 0, min_elevation_, elevation_hold_.low);
    } else if (!polled) {
      record.detail = std::to_string(acu_poll_.consecutive_failures) + " antenna polls failed in a row";
    } else if (step.change == handoff::flag_change::forbid && acu_state_ == acu_state::blockage) {
      // Names the count that led here: with a count of 4 the detail reads "blocked for 4 polls".
      record.detail = "blocked for " + std::to_string(blockage_.count) + " polls";
    } else {
      record.detail = geography;
    }
    trace_.add(std::move(record));
  }
  // Sending is decided by the step and not by the change, so an unchanged flag can be sent again.
  if (!step.send) co_return;
  try {
    co_await modem_.set_transmit(tx_allowed_);
  } catch (const std::exception& failure) {
    // Noted before the exception goes on to run_tick, which schedules the next tick and then
    // rethrows it.
    modem_poll_.error = failure.what();
    throw;
  }
}

// --- choosing and changing beams --------------------------------------------

std::optional<std::string> tarv_manager::refusal(std::uint32_t area) const {
  // Finds the look when asked, from the latest position; handoff() uses this form for its check
  // just before programming.
  return handoff::refusal_under_sky(
      areas_, area, acu_.frequency_band(), [this](std::uint32_t a) { return modem_.refusal(a); },
      [this](std::uint32_t a) { return look_of(a); }, min_elevation_);
}

std::optional<std::string> tarv_manager::refusal(std::uint32_t area,
                                                 const std::optional<geo::look_angles>& look) const {
  // The caller has already found the look for this area, so the callback ignores its argument and
  // the angles are not computed twice.
  return handoff::refusal_under_sky(
      areas_, area, acu_.frequency_band(), [this](std::uint32_t a) { return modem_.refusal(a); },
      [&look](std::uint32_t) { return look; }, min_elevation_);
}

// Starts a record in which nothing moves: from and to are both the present area and bound, and
// select() overwrites the target. The members are read at the time of the call, so it must come
// after the values it should show have been updated.
trace::decision_record tarv_manager::decision(trace::decision_kind kind, trace::rule fired) const {
  trace::decision_record record;
  record.time = static_cast<std::uint32_t>(std::time(nullptr));
  record.kind = kind;
  record.fired = fired;
  record.from_area = current_area_;
  record.from_bound = current_bound_;
  record.to_area = current_area_;
  record.to_bound = current_bound_;
  record.transmit = tx_allowed_;
  record.longitude = last_acu_.longitude;
  record.latitude = last_acu_.latitude;
  record.acu_state = acu_state_ ? static_cast<std::uint8_t>(*acu_state_) : trace::unknown_acu_state;
  record.disposition = disposition_;
  record.coordinated_area = coordinated_area_;
  return record;
}

// Weighs the beams at the present position. A handoff is queued from here; a change of bound is
// returned, because it has to be awaited and this is not a coroutine.
std::optional<tarv_manager::bound_change> tarv_manager::select() {
  const clock::time_point began = clock::now();
  // Every area whose bound holds the vessel is looked at, usable or not, so
  // that the trace can say why one was refused.
  std::vector<handoff::considered> considered;
  std::vector<handoff::candidate> candidates;
  handoff::selection_facts facts{current_area_, acu_state_, acu_.backup_beam_supported(),
                                 std::int64_t{blockage_list_timeout_s_} * 1000,
                                 std::int64_t{blockage_check_timeout_s_} * 1000};
  for (const auto& hit :
       map_.find_bounds_containing({last_acu_.longitude, last_acu_.latitude}, [](std::uint32_t) { return true; })) {
    considered.push_back(consider({hit.area, hit.polygon}));
    // A refused area stays in considered for the trace but does not compete, and its hiding zone
    // is not passed on either.
    if (considered.back().refused) continue;
    candidates.push_back(considered.back().where);
    if (considered.back().hidden_by) facts.hidden.insert(hit.area);
  }
  const handoff::selection chosen = handoff::select(std::move(candidates), facts, blockage_);
  // Stored whatever the action turns out to be, since the selection also carries the blockage
  // state on to the next tick.
  blockage_ = chosen.blockage;
  // Built before anything is changed, so the from fields still show the old beam. It works from
  // considered, as candidates has been moved away.
  auto traced = [&](trace::decision_kind kind, trace::rule fired) {
    trace::decision_record record = decision(kind, fired);
    record.to_area = chosen.target.area;
    record.to_bound = chosen.target.bound;
    record.candidates = handoff::candidate_notes(considered, chosen, current_area_, record.candidates_left_out);
    // Follows the line above, because the looks are picked for the candidates that were kept in
    // the record.
    record.looks = handoff::candidate_looks(considered, record.candidates);
    record.decision_us = micros(began);
    return record;
  };
  switch (chosen.action) {
    case handoff::selection_action::none:
      break;
    case handoff::selection_action::handoff: {
      trace::decision_record record =
          traced(trace::decision_kind::handoff, handoff::handoff_rule(chosen, current_area_));
      record.result = trace::outcome::pending;
      // The record goes in as pending, and the number add returns travels with the handoff so that
      // its end can be written into the same record.
      start_handoff(chosen.target.area, chosen.target.bound, trace_.add(std::move(record)));
      break;
    }
    case handoff::selection_action::bound_transition:
      // The current area can win again with the bound already in use; then there is nothing to do
      // and nothing is traced.
      if (handoff::bound_changes(current_bound_, chosen.target.bound)) {
        return bound_change{chosen.target.area, chosen.target.bound,
                            traced(trace::decision_kind::bound_transition, trace::rule::bound_change)};
      }
      break;
  }
  return std::nullopt;
}

void tarv_manager::start_handoff(std::uint32_t area, std::uint32_t bound, std::uint32_t traced) {
  pending_handoffs_.push_back({{area, bound}, traced});
  // The flag keeps the one work item from being posted twice; a second handoff before the queue
  // runs just joins the list.
  if (!handoff_queued_) {
    handoff_queued_ = true;
    main_queue().post(handoff_work_);
  }
  handoff_started_ = true;
}

void tarv_manager::run_handoffs() {
  // Reset before the list is emptied, so that a handoff started from now on posts the work item
  // again.
  handoff_queued_ = false;
  while (!pending_handoffs_.empty()) {
    // Copied, because pop_front destroys the element.
    const pending_handoff next = pending_handoffs_.front();
    pending_handoffs_.pop_front();
    modem_tasks_.add(handoff(next.where.area, next.where.bound, next.traced));
  }
}

// Programs the modem first, then points the antenna. The arguments are taken by value, since the
// coroutine goes on after run_handoffs has dropped its entry.
task<> tarv_manager::handoff(std::uint32_t area, std::uint32_t bound, std::uint32_t traced) {
  // Asked again because time has passed in the queue: the area may have left the table or its
  // satellite sunk below the minimum. Such a handoff ends as dropped, not failed.
  if (const auto refused = refusal(area)) {
    trace_.finish(traced, trace::outcome::dropped, "no longer usable: " + *refused, 0);
    co_return;
  }
  const std::string where = to_string(area) + "(" + to_string(bound) + ")";
  const clock::time_point began = clock::now();
  std::string failed;
  try {
    co_await modem_.program(area, bound);
    // The table may have changed while the modem was programmed.
    point_antenna(areas_.find(area));
  } catch (const std::exception& failure) {
    failed = failure.what();
  }
  // A failure stops here with an event and a trace entry and does not reach the tick, unlike a
  // failed change of bound.
  if (!failed.empty()) {
    log_event(severity::critical, category::system, "Handoff failed to [" + where + "], " + failed);
    trace_.finish(traced, trace::outcome::failed, failed, millis(began));
    co_return;
  }
  log_event(severity::informational, category::system,
            "Handoff succeeded to [" + where + "] " + areas_.find(area).description);
  // Changed only after both modem and antenna accepted the new beam; until then the engine goes on
  // reckoning with the old one.
  current_area_ = area;
  current_bound_ = bound;
  trace_.finish(traced, trace::outcome::done, {}, millis(began));
}

// Shared by handoff() and check_pointing(). Errors pass to the caller, as the two report them
// differently.
void tarv_manager::point_antenna(const service_area& area) {
  // Without an antenna controller there is nothing to point: the handoff
  // fails with "Invalid ACU type!".
  acu::device& device = acu_.require_device();
  acu::satellite_setting setting;
  setting.longitude = area.orbital_position;
  setting.frequency = static_cast<std::int32_t>(area.frequency);
  setting.bandwidth = static_cast<std::int32_t>(area.bandwidth);
  setting.polarization = static_cast<std::uint32_t>(area.polarization);
  setting.options = area.options;
  device.set_satellite(setting);
}

// Sends the new modulation for a bound of the area already in use; the antenna is not moved. The
// change is taken by value so that its record lives as long as the coroutine.
task<> tarv_manager::transition_bound(bound_change change) {
  trace::decision_record& record = change.record;
  const clock::time_point began = clock::now();
  try {
    co_await modem_.update_modulation(change.area, change.bound);
  } catch (const std::exception& failure) {
    // The record is completed and stored before the rethrow, since run_tick knows nothing of it.
    record.result = trace::outcome::failed;
    record.result_text = failure.what();
    record.action_ms = millis(began);
    trace_.add(std::move(record));
    throw;
  }
  record.action_ms = millis(began);
  trace_.add(std::move(record));
  // Logged before current_bound_ is overwritten, as the text names the old bound as well.
  log_event(severity::informational, category::system,
            "Transitioned from service bound " + to_string(current_bound_) + " to " + to_string(change.bound) + ".");
  current_bound_ = change.bound;
}

// Points the antenna back at the current area's satellite when it reports another one. The modem
// is left alone, and a null target means there is nothing to correct.
void tarv_manager::check_pointing() {
  const service_area* area = handoff::repointing_target(areas_, current_area_, last_acu_, acu_.device() != nullptr);
  if (area == nullptr) return;
  trace::decision_record record = decision(trace::decision_kind::repointing, trace::rule::satellite_mismatch);
  record.detail = "the antenna reports the satellite at " + degrees_text(last_acu_.satellite_longitude) +
                  ", the area's is at " + degrees_text(area->orbital_position);
  const clock::time_point began = clock::now();
  try {
    point_antenna(*area);
  } catch (const std::exception& failure) {
    // Not rethrown: the tick goes on, and a later one can try again if the mismatch remains.
    log_event(severity::critical, category::system,
              "ACU Handoff failed to [" + to_string(current_area_) + "], " + failure.what());
    record.result = trace::outcome::failed;
    record.result_text = failure.what();
  }
  // Both outcomes come through here, so the attempt is traced whether or not it succeeded.
  record.action_ms = millis(began);
  trace_.add(std::move(record));
}

// --- the tracking record ----------------------------------------------------

void tarv_manager::track() {
  // The next record is scheduled before this one starts, so a slow modem does not stretch the
  // period.
  tracking_.schedule_after(std::chrono::minutes(tracking_period_minutes_));
  modem_tasks_.add(record_track());
}

task<> tarv_manager::record_track() {
  tracking_entry entry;
  entry.modem_model = static_cast<std::uint8_t>(modem_.settings.model);
  std::optional<std::vector<std::uint8_t>> status;
  if (!modem_.settings.address.is_any()) {
    try {
      status = co_await modem_.read_status();
      // Set after the read has returned, so the flag stays clear if it throws.
      entry.flags |= tracking_entry::modem_valid;
    } catch (const std::exception&) {
      // Only its flag tells.
    }
  }
  // The time of the last tick's poll, not of the readings taken here.
  entry.time = last_poll_time_;
  if (acu::device* device = ready_antenna()) {
    try {
      // Also renews last_acu_ and acu_state_ between ticks, which is why the tick compares with
      // its own ticked_acu_state_. No fix is added for the course estimate.
      poll_antenna(*device, status);
      entry.flags |= tracking_entry::position_valid;
    } catch (const std::exception&) {
      // Only its flag tells.
    }
  }
  // After a failed poll these are the last known values; position_valid tells the reader whether
  // they are new.
  entry.longitude = last_acu_.longitude;
  entry.latitude = last_acu_.latitude;
  entry.heading = last_acu_.heading;
  // With no current area in the table a marker value takes the place of the orbital position, as
  // it does below for an unknown antenna state.
  entry.satellite_position =
      areas_.exists(current_area_) ? areas_.find(current_area_).orbital_position : tracking_entry::no_satellite;
  entry.tx_allowed = tx_allowed_;
  entry.acu_state = acu_state_ ? static_cast<std::uint8_t>(*acu_state_) : tracking_entry::no_acu_state;
  if (status) {
    // A status longer than the entry's array is cut to its capacity, and the copy below uses this
    // same length, so neither buffer is overrun. The length is kept in 8 bits, which bounds any
    // increase of the capacity.
    entry.status_length = static_cast<std::uint8_t>(std::min(status->size(), tracking_entry::status_capacity));
    std::copy_n(status->begin(), entry.status_length, entry.modem_status.begin());
  }
  // Without a log manager the entry is dropped.
  if (tracking_log_manager* log = tracking_log_manager::instance()) log->append(entry);
}

}  // namespace kvnd
