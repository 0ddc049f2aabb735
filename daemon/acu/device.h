#pragma once
// The antenna control unit (ACU) as the daemon sees it: one abstract device
// that every driver implements, and the values that cross its operations.
// Devices are used from the main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace kvnd::acu {

enum class acu_state : std::int32_t { tracking = 0, searching = 1, blockage = 2, failure = 3, unknown = 127 };

// What the handoff engine knows from its last modem poll; zero when the
// modem could not be read.
struct poll_hint {
  bool rx_lock = false;
  std::uint8_t rx_level = 0;
};

// Angles in millionths of a degree (east and north positive).
struct acu_status {
  acu_state state = acu_state::unknown;
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  std::int32_t heading = 0;
  std::int32_t satellite_longitude = 0;
  // Set by the caller before a poll; a driver that cannot tell which
  // satellite the antenna points at clears it.
  bool satellite_known = true;
};

// A satellite and the tracking receiver's tuning: orbital position in
// millionths of a degree, frequency and bandwidth in Hz.
struct satellite_setting {
  std::int32_t longitude = 0;
  std::int32_t frequency = 0;
  std::int32_t bandwidth = 0;
  std::uint32_t polarization = 0;  // 0 none, 1 horizontal, 2 vertical
  std::string options;             // the service area's extended options
};

class device {
 public:
  device() = default;
  device(const device&) = delete;
  device& operator=(const device&) = delete;

  // Disposes of the object; the only way the owner lets a device go.
  virtual void release() = 0;
  // Applies a configuration string; allowed while the device runs.
  virtual void configure(const std::string& /*config*/) {}
  // A printable form of the link address.
  virtual void address(std::string& /*out*/) const {}
  virtual void start() = 0;
  virtual void stop() = 0;
  // One exchange that reads the ACU's state and the vessel's position.
  virtual void poll(const poll_hint& hint, acu_status& status) = 0;
  // Points the antenna at a satellite and tunes its tracking receiver.
  virtual void set_satellite(const satellite_setting& setting) = 0;
  virtual void get_satellite(satellite_setting& setting) = 0;

 protected:
  virtual ~device() = default;
};

struct device_release {
  void operator()(device* d) const { d->release(); }
};

// Owns a device and hands it back through release().
using device_ptr = std::unique_ptr<device, device_release>;

}  // namespace kvnd::acu
