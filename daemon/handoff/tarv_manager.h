#pragma once
// The handoff engine: the unit's decision maker. On a fixed tick it polls
// the modem and the antenna controller, decides whether the modem may
// transmit, and in automatic mode hands off to the service area and bound
// that cover the vessel. Holds the service area table; parent of the
// geography manager and the antenna manager. Main thread only.
//
// The exchanges with the modem never hold up the main thread: the tick, the
// tracking record, each handoff and the commands that reach the modem are
// tasks that run one after another, in the order they were asked for (as
// they would if each blocked the main thread for its exchanges), while
// commands and other work are served between their waits.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/geo/blockage_zones.h"
#include "common/geo/look_angles.h"
#include "daemon/acu/device.h"
#include "daemon/acu/drivers.h"
#include "daemon/core/management_link.h"
#include "daemon/core/manager.h"
#include "daemon/core/serial_tasks.h"
#include "daemon/core/task.h"
#include "daemon/core/timed_call.h"
#include "daemon/core/work.h"
#include "daemon/handoff/decision_trace.h"
#include "daemon/handoff/look_ahead.h"
#include "daemon/handoff/modem_control.h"
#include "daemon/handoff/poll_record.h"
#include "daemon/handoff/rules.h"
#include "daemon/handoff/service_area.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/upload/item_registration.h"

namespace kvnd {

class acu_manager;
class map_manager;

class tarv_manager : public manager_impl<tarv_manager, parent_manager> {
 public:
  // management: where the management settings of a programmed area are
  // applied (the unit's command endpoint); link: what the status report
  // tells of the management system (the root's). Either may be none, in a
  // unit without them: the report then carries zeros for the link.
  explicit tarv_manager(std::span<const acu::driver_entry> drivers = acu::known_drivers(),
                        multicommand::endpoint* management = nullptr, const management_link* link = nullptr);
  ~tarv_manager() override;

  const service_area_table& service_areas() const { return areas_; }
  map_manager& map() { return map_; }
  acu_manager& acu() { return acu_; }
  modem_control& modem() { return modem_; }

  // Appends the service area file under the configuration directory to the
  // table and loads each area's service bound file. A failing file stops
  // the loading (the areas read before it stay, no bound file is loaded) and
  // is reported as an event, not passed on.
  void load_service_area_table();

  // What other managers read.
  bool stealth() const { return stealth_; }
  const poll_record& acu_poll() const { return acu_poll_; }
  const poll_record& modem_poll() const { return modem_poll_; }
  const acu::acu_status& last_acu_status() const { return last_acu_; }
  std::uint32_t current_area() const { return current_area_; }
  std::uint32_t current_bound() const { return current_bound_; }
  bool transmit_allowed() const { return tx_allowed_; }
  bool automatic_handoff() const { return auto_handoff_; }
  // The one-line status: empty while transmission is allowed, otherwise the
  // first reason that holds.
  std::string status_text() const;

  // Writes one tracking record as soon as the modem's earlier exchanges are
  // done (the tracking work item does it on its period).
  void track();

  // Whether exchanges with the modem are under way or waiting to be.
  bool exchanging() const { return modem_tasks_.busy(); }

  // The newest decisions and why they were taken.
  const decision_trace& decisions() const { return trace_; }

 protected:
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override { read_settings(arg.params); }
  void on_start() override;
  void on_stop() override;
  void on_save(parameter_set& into) override;

 private:
  using request = multicommand::request;
  using response = multicommand::response;

  // The engine's parameters, read whole before any is taken.
  struct settings {
    int tick_delay_ms = 0;
    int handoff_tick_delay_ms = 0;
    int tracking_period_minutes = 0;
    net::ipv4 modem_address;
    modem_model modem_type = modem_model::mdx30;
    std::string config_root;
    unsigned attempts = 0;
    std::chrono::milliseconds wait{};
    double shoreline_km = 0;
    bool stealth = false;
    int blockage_list_timeout_s = 0;
    int blockage_check_timeout_s = 0;
    bool tx_inhibit_on_acu_failure = true;
    bool shoreline_inhibit = true;
    // Added to the original set, with built-in defaults that resume at once.
    int resume_seconds = 0;
    double resume_margin_km = 0;
    // Added too: with their built-in defaults no minimum elevation, no
    // blockage zone, and a look-ahead of an hour when one is asked for.
    double min_elevation = 0;
    std::vector<geo::blockage_zone> zones;
    int lookahead_minutes = 60;
  };
  static settings read_settings(const parameter_set& params);

  // The tick and its steps: I/O around the rules (handoff/rules.h). tick()
  // queues the tick's task.
  void tick();
  task<> run_tick();
  task<bool> poll();
  task<> decide_transmit(bool polled);
  void schedule_next_tick();
  // What the tick's events compare, with state as the antenna state.
  handoff::tick_view view(handoff::antenna_state state) const;

  // Choosing and changing beams. Every decision goes into the trace with
  // what it saw; a handoff's record is finished when the handoff has run.
  std::optional<std::string> refusal(std::uint32_t area) const;
  // The same with the look at area's satellite from the last position
  // already found (look_of).
  std::optional<std::string> refusal(std::uint32_t area, const std::optional<geo::look_angles>& look) const;
  // A change of bound within the current area that the selection chose.
  struct bound_change {
    std::uint32_t area;
    std::uint32_t bound;
    trace::decision_record record;
  };
  // Starts a handoff, or returns the bound transition to perform.
  std::optional<bound_change> select();
  void start_handoff(std::uint32_t area, std::uint32_t bound, std::uint32_t traced);
  void run_handoffs();
  task<> handoff(std::uint32_t area, std::uint32_t bound, std::uint32_t traced);
  void point_antenna(const service_area& area);
  task<> transition_bound(bound_change change);
  void check_pointing();
  // A trace record of a decision of kind by rule, with the state it saw.
  trace::decision_record decision(trace::decision_kind kind, trace::rule fired) const;

  acu::poll_hint hint_from(const std::optional<std::vector<std::uint8_t>>& status) const;
  // The antenna when it can be polled: configured and ready.
  acu::device* ready_antenna();
  // Polls device with the modem's status (when read) as the hint; the last
  // antenna status and state become the poll's. A failed poll throws and
  // leaves them as they were.
  const acu::acu_status& poll_antenna(acu::device& device, const std::optional<std::vector<std::uint8_t>>& status);

  // Transfer items, downloaded from the configuration directory and
  // uploaded as part of a set applied whole (configuration_items.cpp).
  // "service-areas": the received table replaces the table, with the bound
  // files of its areas. "modem-config-<n>": stored for the next handoff.
  // "service-bounds-<n>": stored and loaded for area n of the table (the
  // set's table when it brings one); for another area, or a name of another
  // form, it is dropped without a word.
  // Each area's service bound file under the configuration directory.
  void load_bound_files();
  bool service_areas_item(item_transfer& transfer);
  bool modem_config_item(item_transfer& transfer);
  bool service_bounds_item(item_transfer& transfer);
  class service_areas_stage;
  class modem_config_stage;
  class service_bounds_stage;
  std::unique_ptr<item_stage> stage_service_areas(const std::string& name);
  std::unique_ptr<item_stage> stage_modem_config(const std::string& name);
  std::unique_ptr<item_stage> stage_service_bounds(const std::string& name);

  // Commands.
  void on_presence(request& rq, response& rs);
  void on_acu_statistics(request& rq, response& rs);
  void on_modem_statistics(request& rq, response& rs);
  void on_clear_statistics(request& rq, response& rs);
  void on_status_report(request& rq, response& rs);
  void on_status_text(request& rq, response& rs);
  void on_read_modem(request& rq, response& rs);
  void on_set_modem(request& rq, response& rs);
  void on_read_automatic(request& rq, response& rs);
  void on_set_automatic(request& rq, response& rs);
  void on_manual_handoff(request& rq, response& rs);
  void on_read_shoreline(request& rq, response& rs);
  void on_set_shoreline(request& rq, response& rs);
  void on_set_stealth(request& rq, response& rs);
  void on_list_bounds(request& rq, response& rs);
  void on_read_area(request& rq, response& rs);
  void on_list_areas(request& rq, response& rs);
  void on_acu_inhibit(request& rq, response& rs);
  void on_shore_inhibit(request& rq, response& rs);
  void on_read_trace(request& rq, response& rs);
  void on_read_geography(request& rq, response& rs);
  void on_read_ahead(request& rq, response& rs);

  // The sky and the look-ahead (sky.cpp). Where the antenna looks
  // for area's satellite from the last position; nothing for an area the
  // table lacks.
  std::optional<geo::look_angles> look_of(std::uint32_t area) const;
  // A candidate as the selection and its trace see it: its refusal, its
  // look direction and the blockage zone that hides it.
  handoff::considered consider(const handoff::candidate& where) const;
  // The elevation rule after the position's decision.
  geo::disposition apply_elevation(geo::disposition at_position);
  // A position the antenna reported, for the course estimate.
  void note_position(const acu::acu_status& polled);
  ahead::report look_ahead();
  // The manual handoff's change of bound within the current area, without
  // an event; its result completes the command's reply.
  task<> transition_by_hand(bound_change change, multicommand::deferred_result result);
  // The tracking record's exchanges and its entry.
  task<> record_track();

  multicommand::handler_impl<tarv_manager> handlers_;
  map_manager& map_;
  acu_manager& acu_;
  modem_control modem_;
  const management_link* link_;

  // Parameters.
  int tick_delay_ms_ = 1000;
  int handoff_tick_delay_ms_ = 1000;
  int tracking_period_minutes_ = 1;
  std::string config_root_;
  double shoreline_km_ = 0;
  bool stealth_ = false;
  int blockage_list_timeout_s_ = 0;
  int blockage_check_timeout_s_ = 0;
  bool tx_inhibit_on_acu_failure_ = true;
  handoff::resume_rules resume_;

  // State.
  service_area_table areas_;
  std::uint32_t current_area_ = 0;
  std::uint32_t current_bound_ = 0;
  bool auto_handoff_ = true;
  bool tx_allowed_ = false;
  bool handoff_started_ = false;
  poll_record modem_poll_;
  poll_record acu_poll_;
  acu::acu_status last_acu_;
  handoff::antenna_state acu_state_;         // nothing before the first poll
  handoff::antenna_state ticked_acu_state_;  // acu_state_ as the last tick left it
  handoff::blockage_state blockage_;
  geo::disposition disposition_ = geo::undetermined;
  std::uint32_t coordinated_area_ = 0;
  handoff::transmit_hold hold_;  // the zone that holds transmission off after the vessel left it
  handoff::hold_reason held_by_ = handoff::hold_reason::none;
  double min_elevation_ = 0;
  std::vector<geo::blockage_zone> zones_;
  int lookahead_minutes_ = 60;
  handoff::elevation_hold elevation_hold_;
  ahead::fix_history fixes_;
  std::uint64_t fix_sequence_ = 0;  // counts the positions noted
  // The last look-ahead and what it was computed from: asked again before
  // the next position or decision, it is answered from here.
  struct ahead_key {
    std::uint64_t fix_sequence = 0;
    std::uint32_t area = 0, bound = 0;
    bool automatic = false;
    handoff::transmit_hold hold;
    handoff::elevation_hold elevation;
    friend bool operator==(const ahead_key&, const ahead_key&) = default;
  };
  std::optional<std::pair<ahead_key, ahead::report>> ahead_cache_;
  std::uint32_t last_poll_time_ = 0;
  std::chrono::steady_clock::time_point started_{};
  decision_trace trace_;

  // Handoffs run after the tick that started them, in order.
  struct pending_handoff {
    handoff::candidate where;
    std::uint32_t traced;  // the decision's sequence number in the trace
  };
  std::deque<pending_handoff> pending_handoffs_;
  bool handoff_queued_ = false;
  instance_work_0p<tarv_manager, &tarv_manager::run_handoffs> handoff_work_{*this};

  // The modem's exchanges, one task at a time.
  serial_tasks modem_tasks_;
  timed_call<tarv_manager, &tarv_manager::tick> tick_{*this};
  timed_call<tarv_manager, &tarv_manager::track> tracking_{*this};

  item_registration service_areas_item_ =
      item_registration::bind_staged<&tarv_manager::service_areas_item, &tarv_manager::stage_service_areas>(
          "service-areas", *this);
  item_registration modem_config_item_ =
      item_registration::bind_staged<&tarv_manager::modem_config_item, &tarv_manager::stage_modem_config>(
          "modem-config-*", *this);
  item_registration service_bounds_item_ =
      item_registration::bind_staged<&tarv_manager::service_bounds_item, &tarv_manager::stage_service_bounds>(
          "service-bounds-*", *this);
};

}  // namespace kvnd
