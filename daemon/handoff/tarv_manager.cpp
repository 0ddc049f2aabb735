#include "handoff/tarv_manager.h"

#include <algorithm>
#include <stdexcept>

#include "acu/acu_manager.h"
#include "core/event.h"
#include "geo/map_manager.h"
#include "logs/tracking_log_manager.h"
#include "params/parameter_set.h"
#include "system/system_manager.h"

namespace kvnd {

namespace {

using std::to_string;
using acu::acu_state;

// The tracking record runs this long after the start, then every
// TRACKING-PERIOD minutes.
constexpr std::chrono::seconds first_tracking_record{10};

constexpr int state_value(acu_state s) { return static_cast<int>(s); }

std::string acu_event_text(std::int32_t state) {
  switch (state) {
    case state_value(acu_state::tracking):
      return "Transmit Enabled, ACU Tracking";
    case state_value(acu_state::searching):
      return "Transmit Disabled, ACU Searching";
    case state_value(acu_state::blockage):
      return "Transmit Disabled, ACU Blockage";
    case state_value(acu_state::failure):
      return "Transmit Disabled, ACU Failure";
    default:
      return "Transmit Disabled, ACU in unknown state";
  }
}

severity acu_event_severity(std::int32_t state) {
  return state == state_value(acu_state::tracking) || state == state_value(acu_state::searching)
             ? severity::informational
             : severity::major;
}

std::string geography_event_text(int disposition, std::uint32_t area) {
  switch (disposition) {
    case geo::coordinated_area_forbids:
      return "Entered coordinated area " + to_string(area);
    case geo::near_shoreline:
      return "Entered shoreline proximity";
    case geo::transmit_allowed:
      return "Exited geographic blockage";
    default:
      return "unknown transmit disposition";
  }
}

}  // namespace

tarv_manager::tarv_manager(std::span<const acu::driver_entry> drivers)
    : handlers_(*this, {{0x2F, &tarv_manager::on_presence},
                        {0xE6, &tarv_manager::on_acu_statistics},
                        {0x8000, &tarv_manager::on_acu_statistics},
                        {0xE9, &tarv_manager::on_modem_statistics},
                        {0x8002, &tarv_manager::on_modem_statistics},
                        {0xD0, &tarv_manager::on_clear_statistics},
                        {0xED, &tarv_manager::on_status_report},
                        {0x8001, &tarv_manager::on_status_report},
                        {0xEC, &tarv_manager::on_status_text},
                        {0x8009, &tarv_manager::on_status_text},
                        {0xEB, &tarv_manager::on_read_modem},
                        {0xEA, &tarv_manager::on_set_modem},
                        {0xDD, &tarv_manager::on_read_automatic},
                        {0x8004, &tarv_manager::on_read_automatic},
                        {0xDC, &tarv_manager::on_set_automatic},
                        {0xDE, &tarv_manager::on_manual_handoff},
                        {0x8003, &tarv_manager::on_manual_handoff},
                        {0xD4, &tarv_manager::on_read_shoreline},
                        {0xD3, &tarv_manager::on_set_shoreline},
                        {0xD2, &tarv_manager::on_set_stealth},
                        {0xD1, &tarv_manager::on_list_bounds},
                        {0x8005, &tarv_manager::on_list_bounds},
                        {0xCF, &tarv_manager::on_read_area},
                        {0x8006, &tarv_manager::on_read_area},
                        {0xCE, &tarv_manager::on_list_areas},
                        {0x8007, &tarv_manager::on_list_areas},
                        {0xCD, &tarv_manager::on_acu_inhibit},
                        {0xCC, &tarv_manager::on_acu_inhibit},
                        {0xCA, &tarv_manager::on_shore_inhibit},
                        {0xC9, &tarv_manager::on_shore_inhibit}}),
      map_(add_child<map_manager>()),
      acu_(add_child<acu_manager>(drivers)),
      modem_(map_) {}

tarv_manager::~tarv_manager() { main_queue().remove(handoff_work_); }

tarv_manager::settings tarv_manager::read_settings(const parameter_set& p) {
  settings s;
  s.tick_delay_ms = p.get_int("TICK-DELAY");
  s.handoff_tick_delay_ms = p.get_int("HANDOFF-TICK-DELAY");
  s.tracking_period_minutes = p.get_int("TRACKING-PERIOD");
  s.modem_address = p.get_ipv4("REMOTE-MODEM-ADDRESS");
  s.modem_model = p.get_enum("REMOTE-MODEM-TYPE", modem_types);
  s.config_root = p.get_text("CONFIG-ROOT");
  s.attempts = static_cast<unsigned>(p.get_int("MCMD-RETRY-COUNT"));
  s.wait = std::chrono::milliseconds(p.get_int("MCMD-RETRY-DELAY"));
  s.shoreline_km = p.get_real("SHORELINE-INHIBIT");
  s.stealth = p.get_bool("STEALTH-MODE");
  s.blockage_list_timeout_s = p.get_int("BLOCKAGE-LIST-TIMEOUT");
  s.blockage_check_timeout_s = p.get_int("BLOCKAGE-CHECK-TIMEOUT");
  s.tx_inhibit_on_acu_failure = p.get_bool("TX-INHIBIT-ON-ACU-POLL-FAILURE");
  s.shoreline_inhibit = p.get_bool("TX-INHIBIT-ON-SHORELINE-HIT");
  return s;
}

void tarv_manager::on_load(const config_arg& arg) {
  const settings s = read_settings(arg.params);
  tick_delay_ms_ = s.tick_delay_ms;
  handoff_tick_delay_ms_ = s.handoff_tick_delay_ms;
  tracking_period_minutes_ = s.tracking_period_minutes;
  modem_.settings.address = s.modem_address;
  modem_.settings.model = s.modem_model;
  config_root_ = s.config_root;
  modem_.settings.attempts = s.attempts;
  modem_.settings.wait = s.wait;
  shoreline_km_ = s.shoreline_km;
  stealth_ = s.stealth;
  blockage_list_timeout_s_ = s.blockage_list_timeout_s;
  blockage_check_timeout_s_ = s.blockage_check_timeout_s;
  tx_inhibit_on_acu_failure_ = s.tx_inhibit_on_acu_failure;
  map_.shoreline_inhibit = s.shoreline_inhibit;

  modem_.settings.config_root = config_root_;
  modem_.settings.hold_seconds = static_cast<std::uint16_t>(3 * (tick_delay_ms_ / 1000));
  if (system_manager* root = system_manager::instance()) modem_.management = &root->commands();
  load_service_area_table();
}

void tarv_manager::on_start() {
  tick_.schedule_after(std::chrono::milliseconds(0));
  tracking_.schedule_after(first_tracking_record);
  blockage_check_ms_ = 0;
  started_ = std::chrono::steady_clock::now();
}

void tarv_manager::on_stop() {
  // A stopped engine neither ticks nor tracks.
  tick_.cancel();
  tracking_.cancel();
}

void tarv_manager::on_save(parameter_set& into) {
  into.put_ipv4("REMOTE-MODEM-ADDRESS", modem_.settings.address);
  into.put_enum("REMOTE-MODEM-TYPE", modem_.settings.model, modem_types);
  into.put_real("SHORELINE-INHIBIT", shoreline_km_);
  into.put_bool("STEALTH-MODE", stealth_);
  into.put_bool("TX-INHIBIT-ON-ACU-POLL-FAILURE", tx_inhibit_on_acu_failure_);
  into.put_bool("TX-INHIBIT-ON-SHORELINE-HIT", map_.shoreline_inhibit);
}

void tarv_manager::load_service_area_table() {
  try {
    load_service_area_file(config_root_ + "service-areas", areas_);
  } catch (const std::exception& failure) {
    log_event(severity::major, category::config,
              std::string(failure.what()) + " error while loading service area table");
    return;
  }
  load_bound_files();
}

void tarv_manager::load_bound_files() {
  for (const auto& [id, area] : areas_) {
    try {
      map_.load_bound_file(id, config_root_ + "service-bounds-" + to_string(id));
    } catch (const std::exception&) {
      // An area without its bounds is simply never selected by position.
    }
  }
}

// --- the tick ---------------------------------------------------------------

void tarv_manager::tick() {
  const std::string modem_error = modem_poll_.error;
  const std::string acu_error = acu_poll_.error;
  // The state this tick's events compare with is the one its previous poll
  // saw, not the tracking record's poll in between: every change of state
  // is written once, whichever poll sees it first.
  const std::int32_t acu_state = ticked_acu_state_;
  const int disposition = disposition_;
  const std::uint32_t coordinated_area = coordinated_area_;
  modem_poll_.error.clear();
  acu_poll_.error.clear();
  handoff_started_ = false;
  try {
    age_timers();
    const bool polled = poll();
    decide_transmit(polled);
    if (polled) {
      if (auto_handoff_) select();
      if (!handoff_started_) check_pointing();
    }
  } catch (...) {
    schedule_next_tick();  // the failure ends the daemon; its tick stays regular until then
    throw;
  }
  schedule_next_tick();
  write_tick_events(modem_error, acu_error, acu_state, disposition, coordinated_area);
  ticked_acu_state_ = acu_state_;
}

void tarv_manager::schedule_next_tick() {
  tick_.schedule_after(std::chrono::milliseconds(handoff_started_ ? handoff_tick_delay_ms_ : tick_delay_ms_));
}

void tarv_manager::age_timers() {
  blockage_check_ms_ = std::max<std::int64_t>(0, blockage_check_ms_ - tick_delay_ms_);
  for (auto it = blockage_list_.begin(); it != blockage_list_.end();) {
    it->second -= tick_delay_ms_;
    it = it->second <= 0 ? blockage_list_.erase(it) : std::next(it);
  }
}

bool tarv_manager::poll() {
  last_poll_time_ = static_cast<std::uint32_t>(std::time(nullptr));
  modem_poll_.configured = !modem_.settings.address.is_any();
  std::optional<std::vector<std::uint8_t>> status;
  if (modem_poll_.configured) {
    ++modem_poll_.polls;
    try {
      const std::uint32_t reported = modem_.read_current_area();
      status = modem_.read_status();
      if (reported == 0 && current_area_ != 0) {
        log_event(severity::warning, category::modem,
                  "SOTM was disabled from modem console. Automatic handoffs disabled.");
        auto_handoff_ = false;
      }
      if (reported != current_area_) {
        if (reported != 0 && current_area_ != 0) {
          log_event(severity::warning, category::modem,
                    "Current service area mismatch, updated TARV to match modem. (modem = " + to_string(reported) +
                        ", tarv = " + to_string(current_area_) + ")");
        }
        current_area_ = reported;
      }
    } catch (const std::exception& failure) {
      ++modem_poll_.errors;
      modem_poll_.error = failure.what();
      status.reset();
    }
  }
  const bool modem_read = status.has_value();

  acu::device* device = acu_.device();
  acu_poll_.configured = device != nullptr && acu_.ready();
  bool acu_polled = false;
  if (acu_poll_.configured) {
    ++acu_poll_.polls;
    try {
      acu::acu_status polled;
      polled.satellite_known = true;
      device->poll(hint_from(status), polled);
      last_acu_ = polled;
      acu_state_ = state_value(polled.state);
      if (polled.state == acu_state::blockage) {
        blockage_count_ = std::min(blockage_count_ + 1, 3);
      } else {
        blockage_count_ = 0;
        blockage_check_ms_ = std::int64_t{blockage_check_timeout_s_} * 1000;
      }
      acu_polled = true;
    } catch (const std::exception& failure) {
      ++acu_poll_.errors;
      acu_poll_.error = failure.what();
    }
  }
  acu_poll_.update(acu_polled);
  modem_poll_.update(modem_read);
  return acu_polled && modem_read;
}

acu::poll_hint tarv_manager::hint_from(const std::optional<std::vector<std::uint8_t>>& status) const {
  if (!status) return {};
  const receive_hint hint = modem_control::hint_of(modem_.settings.model, *status);
  return {hint.lock, hint.level};
}

void tarv_manager::decide_transmit(bool polled) {
  if (!polled) {
    if (acu_poll_.consecutive_failures >= 3 && tx_inhibit_on_acu_failure_) tx_allowed_ = false;
    if (modem_poll_.consecutive_failures != 0) return;
  } else if (acu_state_ == state_value(acu_state::tracking) ||
             (acu_state_ == state_value(acu_state::blockage) && blockage_count_ < 3)) {
    const auto check = map_.check_position({last_acu_.longitude, last_acu_.latitude}, shoreline_km_);
    disposition_ = check.result;
    coordinated_area_ = check.area;
    tx_allowed_ = disposition_ == geo::transmit_allowed;
  } else {
    tx_allowed_ = false;
  }
  try {
    modem_.set_transmit(tx_allowed_);
  } catch (const std::exception& failure) {
    modem_poll_.error = failure.what();
    throw;
  }
}

void tarv_manager::write_tick_events(const std::string& modem_error, const std::string& acu_error,
                                     std::int32_t acu_state, int disposition, std::uint32_t coordinated_area) {
  if (modem_poll_.configured) {
    if (modem_poll_.error != modem_error) {
      if (modem_poll_.error.empty()) {
        log_event(severity::informational, category::modem, "Modem OK");
      } else {
        log_event(severity::major, category::modem, modem_poll_.error);
      }
    }
    if (acu_poll_.error != acu_error || acu_state_ != acu_state) {
      if (!acu_poll_.error.empty()) {
        log_event(severity::major, category::acu, acu_poll_.error);
      } else {
        log_event(acu_event_severity(acu_state_), category::acu, acu_event_text(acu_state_));
      }
    }
  }
  if (disposition != 0 && (disposition_ != disposition || coordinated_area_ != coordinated_area)) {
    log_event(severity::informational, category::map, geography_event_text(disposition_, coordinated_area_));
  }
}

// --- choosing and changing beams --------------------------------------------

bool tarv_manager::usable(std::uint32_t area) const {
  if (!areas_.exists(area)) return false;
  return std::int64_t{areas_.find(area).frequency_band} == std::int64_t{acu_.frequency_band()} &&
         modem_.usable(area);
}

void tarv_manager::select() {
  std::vector<candidate> candidates;
  for (const auto& hit : map_.find_bounds_containing({last_acu_.longitude, last_acu_.latitude},
                                                     [this](std::uint32_t area) { return usable(area); })) {
    candidates.push_back({hit.area, hit.polygon});
  }
  if (candidates.empty()) return;
  const auto current = std::find_if(candidates.begin(), candidates.end(),
                                    [this](const candidate& c) { return c.area == current_area_; });
  if (current == candidates.end()) {
    start_handoff(candidates.front().area, candidates.front().bound);
    return;
  }
  const candidate pair = *current;
  const bool blocked = acu_state_ == state_value(acu_state::blockage);
  if (acu_.backup_beam_supported() && blockage_check_ms_ == 0 && blocked) {
    blockage_list_[current_area_] = std::int64_t{blockage_list_timeout_s_} * 1000;
    order_by_blockage(candidates);
    if (candidates.front().area != current_area_) {
      blockage_check_ms_ = std::int64_t{blockage_check_timeout_s_} * 1000;
      start_handoff(candidates.front().area, candidates.front().bound);
      return;
    }
  } else if (!blocked) {
    blockage_list_.erase(current_area_);
  }
  transition_bound(pair.area, pair.bound);
}

// Areas off the blockage list first, by identifier; then the listed ones,
// the soonest to leave the list first.
void tarv_manager::order_by_blockage(std::vector<candidate>& candidates) const {
  std::sort(candidates.begin(), candidates.end(), [this](const candidate& a, const candidate& b) {
    const auto la = blockage_list_.find(a.area);
    const auto lb = blockage_list_.find(b.area);
    const bool a_listed = la != blockage_list_.end();
    const bool b_listed = lb != blockage_list_.end();
    if (a_listed != b_listed) return !a_listed;
    if (!a_listed) return a.area < b.area;
    return la->second < lb->second;
  });
}

void tarv_manager::start_handoff(std::uint32_t area, std::uint32_t bound) {
  pending_handoffs_.push_back({area, bound});
  if (!handoff_queued_) {
    handoff_queued_ = true;
    main_queue().post(handoff_work_);
  }
  handoff_started_ = true;
}

void tarv_manager::run_handoffs() {
  handoff_queued_ = false;
  while (!pending_handoffs_.empty()) {
    const candidate next = pending_handoffs_.front();
    pending_handoffs_.pop_front();
    handoff(next.area, next.bound);
  }
}

void tarv_manager::handoff(std::uint32_t area, std::uint32_t bound) {
  if (!usable(area)) return;
  const service_area& target = areas_.find(area);
  const std::string where = to_string(area) + "(" + to_string(bound) + ")";
  try {
    modem_.program(area, bound);
    point_antenna(target);
  } catch (const std::exception& failure) {
    log_event(severity::critical, category::system, "Handoff failed to [" + where + "], " + failure.what());
    return;
  }
  log_event(severity::informational, category::system, "Handoff succeeded to [" + where + "] " + target.description);
  current_area_ = area;
  current_bound_ = bound;
}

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

void tarv_manager::transition_bound(std::uint32_t area, std::uint32_t bound) {
  if (bound == current_bound_) return;
  modem_.update_modulation(area, bound);
  log_event(severity::informational, category::system,
            "Transitioned from service bound " + to_string(current_bound_) + " to " + to_string(bound) + ".");
  current_bound_ = bound;
}

void tarv_manager::check_pointing() {
  // An area the modem reports but the table lacks has no satellite to
  // compare with: nothing to correct.
  if (current_area_ == 0 || !areas_.exists(current_area_) || acu_.device() == nullptr) return;
  const service_area& area = areas_.find(current_area_);
  if (!last_acu_.satellite_known || last_acu_.satellite_longitude == area.orbital_position) return;
  try {
    point_antenna(area);
  } catch (const std::exception& failure) {
    log_event(severity::critical, category::system,
              "ACU Handoff failed to [" + to_string(current_area_) + "], " + failure.what());
  }
}

// --- the tracking record ----------------------------------------------------

void tarv_manager::track() {
  tracking_.schedule_after(std::chrono::minutes(tracking_period_minutes_));
  tracking_entry entry;
  entry.modem_model = static_cast<std::uint8_t>(modem_.settings.model);
  entry.time = last_poll_time_;
  std::optional<std::vector<std::uint8_t>> status;
  if (!modem_.settings.address.is_any()) {
    try {
      status = modem_.read_status();
      entry.flags |= tracking_entry::modem_valid;
    } catch (const std::exception&) {
      // Only its flag tells.
    }
  }
  if (acu::device* device = acu_.device(); device != nullptr && acu_.ready()) {
    try {
      acu::acu_status polled;
      polled.satellite_known = true;
      device->poll(hint_from(status), polled);
      last_acu_ = polled;
      acu_state_ = state_value(polled.state);
      entry.flags |= tracking_entry::position_valid;
    } catch (const std::exception&) {
      // Only its flag tells.
    }
  }
  entry.longitude = last_acu_.longitude;
  entry.latitude = last_acu_.latitude;
  entry.heading = last_acu_.heading;
  entry.satellite_position =
      areas_.exists(current_area_) ? areas_.find(current_area_).orbital_position : tracking_entry::no_satellite;
  entry.tx_allowed = tx_allowed_;
  entry.acu_state = static_cast<std::uint8_t>(acu_state_);
  if (status) {
    entry.status_length = static_cast<std::uint8_t>(std::min(status->size(), tracking_entry::status_capacity));
    std::copy_n(status->begin(), entry.status_length, entry.modem_status.begin());
  }
  if (tracking_log_manager* log = tracking_log_manager::instance()) log->append(entry);
}

}  // namespace kvnd
