#pragma once
// An antenna controller whose answers a test sets: state, position and
// failures, and which records where it was pointed. Registered as the ACU
// type "scripted" in scripted_drivers().

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "daemon/acu/device.h"
#include "daemon/acu/drivers.h"

namespace tarv::testing {

// What the scripted device answers; the test changes it between ticks (on
// the main queue, or while nothing polls).
struct acu_script {
  kvnd::acu::acu_state state = kvnd::acu::acu_state::tracking;
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  std::int32_t heading = 0;
  std::optional<std::string> poll_failure;
  std::optional<std::string> point_failure;
  // The satellite the antenna points at; set_satellite moves it.
  std::int32_t satellite = 0;
  bool satellite_known = true;

  std::vector<kvnd::acu::satellite_setting> pointed;
  std::vector<kvnd::acu::poll_hint> hints;
  // Called at the start of every poll (on the main thread).
  std::function<void()> on_poll;
};

inline acu_script& script() {
  static acu_script current;
  return current;
}

class scripted_device final : public kvnd::acu::device {
 public:
  void release() override { delete this; }
  void start() override {}
  void stop() override {}
  void poll(const kvnd::acu::poll_hint& hint, kvnd::acu::acu_status& status) override {
    acu_script& s = script();
    if (s.on_poll) s.on_poll();
    s.hints.push_back(hint);
    if (s.poll_failure) throw std::runtime_error(*s.poll_failure);
    status.state = s.state;
    status.longitude = s.longitude;
    status.latitude = s.latitude;
    status.heading = s.heading;
    status.satellite_longitude = s.satellite;
    status.satellite_known = s.satellite_known;
  }
  void set_satellite(const kvnd::acu::satellite_setting& setting) override {
    acu_script& s = script();
    if (s.point_failure) throw std::runtime_error(*s.point_failure);
    s.pointed.push_back(setting);
    s.satellite = setting.longitude;
  }
  void get_satellite(kvnd::acu::satellite_setting& setting) override { setting.longitude = script().satellite; }
};

inline std::span<const kvnd::acu::driver_entry> scripted_drivers() {
  static const kvnd::acu::driver_entry drivers[] = {
      {"scripted", [] { return kvnd::acu::device_ptr(new scripted_device); }}};
  return drivers;
}

}  // namespace tarv::testing
