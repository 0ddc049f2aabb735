#pragma once
// An ACU device that records the calls it receives, for tests of the
// antenna manager. A configuration containing "bad-config" makes configure
// fail, one containing "bad-start" makes start fail, one containing
// "bad-stop" makes stop fail.

#include <stdexcept>
#include <string>
#include <vector>

#include "daemon/acu/device.h"
#include "daemon/acu/drivers.h"

namespace tarv::testing {

class recording_device final : public kvnd::acu::device {
 public:
  // Every call of every recording device, "<serial>:<call>[ <argument>]".
  static std::vector<std::string>& journal() {
    static std::vector<std::string> calls;
    return calls;
  }
  static kvnd::acu::device_ptr make() { return kvnd::acu::device_ptr(new recording_device); }
  // Empties the journal and numbers the next device 1.
  static void reset() {
    journal().clear();
    count() = 0;
  }

  void release() override {
    note("release");
    delete this;
  }
  void configure(const std::string& config) override {
    note("configure " + config);
    config_ = config;
    if (config.find("bad-config") != std::string::npos) throw std::runtime_error("configuration refused");
  }
  void start() override {
    note("start");
    if (config_.find("bad-start") != std::string::npos) throw std::runtime_error("start refused");
  }
  void stop() override {
    note("stop");
    if (config_.find("bad-stop") != std::string::npos) throw std::runtime_error("stop refused");
  }
  void poll(const kvnd::acu::poll_hint&, kvnd::acu::acu_status&) override { note("poll"); }
  void set_satellite(const kvnd::acu::satellite_setting&) override { note("set_satellite"); }
  void get_satellite(kvnd::acu::satellite_setting&) override { note("get_satellite"); }

  int serial() const { return serial_; }

 private:
  recording_device() : serial_(++count()) {}
  ~recording_device() override = default;

  static int& count() {
    static int made = 0;
    return made;
  }
  void note(const std::string& call) { journal().push_back(std::to_string(serial_) + ":" + call); }

  int serial_;
  std::string config_;
};

// The manager's driver table in the tests: two keywords, one device kind.
inline constexpr kvnd::acu::driver_entry recording_drivers[] = {
    {"seatel", &recording_device::make},
    {"al-7x", &recording_device::make},
};

}  // namespace tarv::testing
