#pragma once
// Driver of the Orbit AL-7xxx antenna controller: paths such as "od/mode"
// framed by "$0c" and "$" and a line feed, on a TCP connection kept open
// from start to stop. Before it re-points the antenna it checks that the
// inertial unit has initialised and that the controller tracks in step-track
// mode; while the inertial unit initialises it looks again every minute.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "daemon/acu/channels/line_device.h"
#include "daemon/core/timed_call.h"

namespace kvnd::acu {

class orbit_al_7xxx final : public line_device {
 public:
  // The controller's readiness as last seen.
  enum readiness_level : std::uint32_t {
    stopped = 0,
    initialising = 1,    // started, or the inertial unit still initialises
    not_step_track = 2,  // inertial unit ready, controller not in step-track mode
    ready_for_settings = 3,
  };

  static constexpr std::chrono::milliseconds inertial_recheck_period{60000};
  static constexpr std::chrono::seconds acquire_delay{3};

  orbit_al_7xxx() : line_device(true), recheck_(*this) {}

  void release() override { delete this; }
  void poll(const poll_hint& hint, acu_status& status) override;
  void set_satellite(const satellite_setting& setting) override;
  void get_satellite(satellite_setting& setting) override;

  readiness_level readiness() const { return readiness_; }
  bool inertial_recheck_pending() const { return recheck_.pending(); }

 protected:
  void after_start() override { readiness_ = initialising; }
  void before_stop() override;

 private:
  ~orbit_al_7xxx() override = default;

  // The accepted reply's value (from its fourth character on); a refusal
  // fails with failure_text, the controller's text and ")".
  std::string value_of(std::string_view command, const char* failure_text, char terminator = '\0');
  void send_setting(const std::string& command, const char* failure_text);
  void inertial_check();
  void inertial_recheck();
  void mode_check();
  void require_ready();

  readiness_level readiness_ = stopped;
  timed_call<orbit_al_7xxx, &orbit_al_7xxx::inertial_recheck> recheck_;
};

}  // namespace kvnd::acu
