// The handoff engine's commands, its status text and its transfer items.

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "common/geo/geography_status.h"
#include "common/mcmd/catalogue.h"
#include "daemon/acu/acu_manager.h"
#include "daemon/core/event.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/tarv_manager.h"

namespace kvnd {

namespace {

namespace code = multicommand::code;

// First byte of the replies written here on success; a refusal is thrown, or handed to fail() on a
// deferred result, and never written as another value of this byte.
constexpr std::uint8_t ok = 0;

std::string on_off(bool on) { return on ? "enabled" : "disabled"; }

// Default stream formatting: six significant digits and no padding zeros, so 5.0 logs as "5" and
// 12.3456789 as "12.3457".
std::string stream_form(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

// The first test that holds gives the text, so the order is a ranking: modem before antenna, a
// missing configuration before a poll error, equipment before geography. With a modem poll error
// during a blockage the answer is "err modem poll". While transmission is allowed the text is
// empty, even if a poll error is on record.
std::string tarv_manager::status_text() const {
  if (tx_allowed_) return "";
  if (!modem_poll_.configured) return "err modem config";
  if (!modem_poll_.error.empty()) return "err modem poll";
  if (!acu_poll_.configured) return "err acu config";
  if (!acu_poll_.error.empty()) return "err acu poll";
  if (acu_state_ == acu::acu_state::blockage) return "acu blockage";
  if (acu_state_ == acu::acu_state::failure) return "err acu fail";
  if (acu_state_ == acu::acu_state::searching) return "acu searching";
  if (disposition_ == geo::coordinated_area_forbids) return "coordinated area";
  if (disposition_ == geo::near_shoreline) return "near shoreline";
  if (disposition_ == geo::low_elevation) return "low elevation";
  // Reached when transmission is off but polls, antenna state and disposition match none of the
  // causes above.
  return "err unknown";
}

void tarv_manager::on_presence(request&, response& rs) { rs.out.write<std::uint8_t>(ok); }

void tarv_manager::on_acu_statistics(request&, response& rs) {
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<std::uint32_t>(acu_poll_.polls);
  rs.out.write<std::uint32_t>(acu_poll_.errors);
  rs.out.write_text(acu_poll_.error);
}

void tarv_manager::on_modem_statistics(request&, response& rs) {
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<std::uint32_t>(modem_poll_.polls);
  rs.out.write<std::uint32_t>(modem_poll_.errors);
  rs.out.write_text(modem_poll_.error);
}

// Zeroes the counters alone. The error texts and configured flags stay, so clearing the statistics
// does not alter what status_text() reports.
void tarv_manager::on_clear_statistics(request&, response& rs) {
  for (poll_record* record : {&acu_poll_, &modem_poll_}) record->polls = record->errors = 0;
  rs.out.write<std::uint8_t>(ok);
}

// The fields carry no tags, so a reader finds them by position: order and widths are the format.
// Values that may be absent (link, area) are therefore replaced by defaults rather than left out.
void tarv_manager::on_status_report(request&, response& rs) {
  const auto area = map_.get_area(coordinated_area_);
  // Taken from the steady clock, so setting the system time does not disturb the running time.
  const auto running = std::chrono::steady_clock::now() - started_;
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<std::int32_t>(last_acu_.longitude);
  rs.out.write<std::int32_t>(last_acu_.latitude);
  rs.out.write<std::int32_t>(last_acu_.heading);
  // Holds the place of a 32-bit field; without it everything from the tick delay onwards would
  // move four bytes forward.
  rs.out.write<std::int32_t>(0);
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(tick_delay_ms_));
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(tracking_period_minutes_));
  rs.out.write<bool>(tx_allowed_);
  rs.out.write<bool>(auto_handoff_);
  rs.out.write<bool>(stealth_);
  rs.out.write<std::uint32_t>(last_poll_time_);
  rs.out.write<std::uint32_t>(
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(running).count()));
  rs.out.write_ipv4(link_ != nullptr ? link_->skm_address : net::ipv4());
  rs.out.write<std::uint32_t>(link_ != nullptr ? link_->skm_value : 0);
  rs.out.write<std::uint32_t>(coordinated_area_);
  rs.out.write<bool>(area ? area->tx_enabled : false);
  rs.out.write<double>(area ? area->shoreline_km : 0.0);
  rs.out.write<bool>(map_.near_shore);
}

void tarv_manager::on_status_text(request&, response& rs) {
  std::string area_text = "none";
  // The area's description comes from areas_, the bound's name from the map, and either may be
  // absent: no current area gives "none", an area whose bound the map does not find gives
  // "description(none)".
  if (areas_.exists(current_area_)) {
    const auto bound = map_.get_bound_polygon(current_area_, current_bound_);
    area_text = areas_.find(current_area_).description + "(" + (bound ? bound->name : "none") + ")";
  }
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<bool>(tx_allowed_);
  rs.out.write<std::uint32_t>(current_area_);
  rs.out.write<std::uint32_t>(current_bound_);
  rs.out.write_text(area_text);
  rs.out.write_text(status_text());
  rs.out.write<bool>(map_.near_shore);
}

void tarv_manager::on_read_modem(request&, response& rs) {
  rs.out.write<std::uint8_t>(ok);
  rs.out.write_ipv4(modem_.settings.address);
  rs.out.write<std::uint8_t>(static_cast<std::uint8_t>(modem_.settings.model));
}

void tarv_manager::on_set_modem(request& rq, response&) {
  // The model is kept as sent; the file-transfer generation follows it.
  const net::ipv4 address = rq.payload.read_ipv4();
  // Both values are read before either is stored, so a read that throws leaves address and model
  // as they were.
  const std::uint8_t model = rq.payload.read<std::uint8_t>();
  modem_.settings.address = address;
  modem_.settings.model = static_cast<modem_model>(model);
}

void tarv_manager::on_read_automatic(request&, response& rs) {
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<bool>(auto_handoff_);
  rs.out.write<std::uint32_t>(current_area_);
}

void tarv_manager::on_set_automatic(request& rq, response&) {
  auto_handoff_ = rq.payload.read<bool>();
  // Without a current area the selection can only start a handoff, which
  // runs after the modem's earlier exchanges.
  if (auto_handoff_ && current_area_ == 0) select();
  log_event(severity::informational, category::system,
            "Automatic Handoff Mode changed to " + on_off(auto_handoff_) + ".");
}

// Three courses, shown for current area 7, bound 2. A request for 7/2 without reprogramming
// changes neither area nor bound and answers ok. One for 7/3 only has the modem's modulation
// updated, and its reply is deferred. Another area, or 7/2 with reprogramming, starts a full
// handoff.
void tarv_manager::on_manual_handoff(request& rq, response& rs) {
  const auto area = rq.payload.read<std::uint32_t>();
  const auto bound = rq.payload.read<std::uint32_t>();
  const bool reprogram = rq.payload.read<bool>();
  const bool manual = rq.payload.read<bool>();
  // Checked before anything is changed, so a refused request does not switch automatic mode off.
  if (!map_.has_bound_polygon(area, bound)) throw std::runtime_error("Invalid service area/bound id requested!");
  if (manual) auto_handoff_ = false;
  const bool changes_area = reprogram || area != current_area_;
  trace::decision_record record = decision(
      changes_area ? trace::decision_kind::handoff : trace::decision_kind::bound_transition, trace::rule::manual);
  record.to_area = area;
  record.to_bound = bound;
  record.detail = "from host " + rq.sender.to_string() + (reprogram ? ", reprogramming the modem" : "");
  if (!changes_area) {
    if (bound != current_bound_) {
      // The reply waits for the modem's answer, the main thread does not.
      modem_tasks_.add(transition_by_hand({area, bound, std::move(record)}, rs.defer()));
      // Leaves without writing ok: the status byte comes from transition_by_hand() through the
      // deferred result.
      return;
    }
  } else {
    // The reply below says that the handoff was started, not how it ended, hence a record entered
    // as pending; what add() returns goes along to start_handoff().
    record.result = trace::outcome::pending;
    start_handoff(area, bound, trace_.add(std::move(record)));
    // Moves a tick that is already waiting to the handoff delay; when none is pending, none is
    // scheduled here.
    if (tick_.pending()) tick_.schedule_after(std::chrono::milliseconds(handoff_tick_delay_ms_));
  }
  rs.out.write<std::uint8_t>(ok);
}

// Takes its arguments by value because the coroutine outlives the handler's call: they live in its
// own frame while the modem is awaited. Either path adds the record to the trace and then settles
// the result once, by fail() or complete().
task<> tarv_manager::transition_by_hand(bound_change change, multicommand::deferred_result result) {
  trace::decision_record& record = change.record;
  std::string failed;
  try {
    co_await modem_.update_modulation(change.area, change.bound);
  } catch (const std::exception& failure) {
    // Copied, because the exception is gone once the handler ends, and kept apart from the record,
    // which is moved into the trace before fail() needs the text.
    failed = failure.what();
  }
  if (!failed.empty()) {
    record.result = trace::outcome::failed;
    record.result_text = failed;
    trace_.add(std::move(record));
    result.fail(failed);
    co_return;
  }
  // Set only after the modem update has succeeded; after a failure the old bound remains current.
  current_bound_ = change.bound;
  trace_.add(std::move(record));
  const std::uint8_t done[] = {ok};
  result.complete(done);
}

void tarv_manager::on_read_trace(request& rq, response& rs) {
  const auto skip = rq.payload.read<std::uint32_t>();
  const auto wanted = rq.payload.read<std::uint32_t>();
  rs.out.write<std::uint8_t>(ok);
  trace_.write_newest(rs.out, skip, wanted);
}

void tarv_manager::on_read_shoreline(request&, response& rs) {
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<double>(shoreline_km_);
}

void tarv_manager::on_set_shoreline(request& rq, response&) {
  shoreline_km_ = rq.payload.read<double>();
  log_event(severity::informational, category::system,
            "Default shoreline set to " + stream_form(shoreline_km_) + "Km from host " + rq.sender.to_string());
}

void tarv_manager::on_set_stealth(request& rq, response&) {
  stealth_ = rq.payload.read<bool>();
  log_event(severity::informational, category::system,
            "Stealth mode " + on_off(stealth_) + " from host " + rq.sender.to_string());
}

void tarv_manager::on_list_bounds(request& rq, response& rs) {
  const auto bounds = map_.get_bound_polygons(rq.payload.read<std::uint32_t>());
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(bounds.size()));
  for (const auto& b : bounds) {
    rs.out.write<std::uint32_t>(b.id);
    rs.out.write_text(b.name);
  }
}

void tarv_manager::on_read_area(request& rq, response& rs) {
  const auto id = rq.payload.read<std::uint32_t>();
  if (!areas_.exists(id)) throw std::runtime_error("Invalid service area id requested!");
  rs.out.write<std::uint8_t>(ok);
  // A count of one ahead of the area, as on_list_areas() puts the number listed ahead of its
  // areas.
  rs.out.write<std::uint32_t>(1);
  areas_.find(id).write(rs.out);
}

// Serves the areas in pages. The reply gives the total, then the number listed, then the areas:
// with 10 areas, skip 8 and maximum 5 it says 10 and 2 and sends the last two.
void tarv_manager::on_list_areas(request& rq, response& rs) {
  const auto skip = rq.payload.read<std::uint32_t>();
  const auto maximum = rq.payload.read<std::uint32_t>();
  std::vector<const service_area*> listed;
  std::uint32_t index = 0;
  for (const auto& [id, area] : areas_) {
    // Tested before adding, so a maximum of 0 lists nothing but still reports the total.
    if (listed.size() == maximum) break;
    if (index++ >= skip) listed.push_back(&area);
  }
  rs.out.write<std::uint8_t>(ok);
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(areas_.size()));
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(listed.size()));
  for (const service_area* area : listed) area->write(rs.out);
}

// One handler for reading (0xCD) and setting (0xCC), told apart by the code.
void tarv_manager::on_acu_inhibit(request& rq, response& rs) {
  // The payload is read only for the setting code, and the flag is sent back only for the reading
  // code; a setting is answered by the status byte alone.
  if (rq.code == code::set_tx_inhibit_on_acu_poll_failure) tx_inhibit_on_acu_failure_ = rq.payload.read<bool>();
  rs.out.write<std::uint8_t>(ok);
  if (rq.code == code::read_tx_inhibit_on_acu_poll_failure) rs.out.write<bool>(tx_inhibit_on_acu_failure_);
}

// Reading (0xCA) and setting (0xC9) the geography's shoreline inhibit.
void tarv_manager::on_shore_inhibit(request& rq, response& rs) {
  if (rq.code == code::set_tx_inhibit_on_shoreline_hit) map_.shoreline_inhibit = rq.payload.read<bool>();
  rs.out.write<std::uint8_t>(ok);
  if (rq.code == code::read_tx_inhibit_on_shoreline_hit) rs.out.write<bool>(map_.shoreline_inhibit);
}

void tarv_manager::on_read_geography(request&, response& rs) {
  // Starts from the structure's defaults; whatever is not known below, such as the segment record
  // or the hold, keeps them.
  geo::geography_status status;
  const geo::shoreline_database& shoreline = map_.shoreline();
  status.shoreline_loaded = shoreline.loaded();
  if (const auto& record = shoreline.segment_record()) {
    status.max_segment_km = record->max_segment_km;
    status.source = record->source;
  }
  status.segment_margin_km = shoreline.segment_margin_km();
  status.shoreline_km = shoreline_km_;
  status.resume_seconds = static_cast<std::uint32_t>(resume_.resume_ms / 1000);
  status.resume_margin_km = resume_.shoreline_margin_km;
  // The hold is reported only while transmission is off and its zone has been determined.
  if (!tx_allowed_ && hold_.zone != geo::undetermined) {
    status.held_zone = static_cast<std::uint8_t>(hold_.zone);
    status.held_area = hold_.area;
    if (held_by_ != handoff::hold_reason::none)
      status.held_by = static_cast<std::uint8_t>(handoff::hold_rule(held_by_));
    // The subtraction needs outside_since_ms to be milliseconds of this same steady clock. The
    // division drops the remainder: 12,999 ms are reported as 12 seconds.
    if (hold_.outside_since_ms) {
      const auto now =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      status.outside_seconds = static_cast<std::uint32_t>((now - *hold_.outside_since_ms) / 1000);
    }
  }
  rs.out.write<std::uint8_t>(ok);
  geo::write_geography_status(rs.out, status);
}

}  // namespace kvnd
