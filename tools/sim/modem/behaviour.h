#pragma once
// How the simulated modem misbehaves on purpose, settable from the command
// line and, while it runs, through its own set command: the same keys in
// both places.

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace kvnd::multicommand {
struct response;
}

namespace modem_sim {

class behaviour {
 public:
  behaviour();

  // Keys: "loss" (percent of data packets dropped on the way in and out),
  // "silent" (0/1: no answers at all), "late" (milliseconds every answer to
  // a command waits), "area-zero" (0/1: report service area 0), "rx-level"
  // (receive level; 255: no receive lock). Fails on an unknown key or value.
  void set(const std::string& key, const std::string& value);

  // Whether this data packet is lost.
  bool lose();
  bool silent() const { return silent_; }
  bool area_zero() const { return area_zero_; }
  std::uint8_t rx_level() const { return rx_level_; }

  // Shapes the answer to a modem command: none while silent, later while late.
  void shape(kvnd::multicommand::response& rs) const;

 private:
  unsigned loss_ = 0;
  bool silent_ = false;
  std::chrono::milliseconds late_{0};
  bool area_zero_ = false;
  std::uint8_t rx_level_ = 90;
  std::mt19937 random_;
};

}  // namespace modem_sim
