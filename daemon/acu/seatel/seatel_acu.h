#pragma once
// Driver of the Seatel antenna controller: a text protocol over a TCP
// connection made for each operation, which the controller opens with a
// greeting line. Options: "novalidate" (no read-back after a setting) and
// "ignore_error" (the error bits of the status are not looked at).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "daemon/acu/channels/line_device.h"

namespace kvnd::acu {

class seatel_acu final : public line_device {
 public:
  seatel_acu() : line_device(false) {}

  void release() override { delete this; }
  void poll(const poll_hint& hint, acu_status& status) override;
  void set_satellite(const satellite_setting& setting) override;
  // In the controller's own units: tenths of a degree 0..3599 counted
  // westward, MHz and kHz.
  void get_satellite(satellite_setting& setting) override;

  bool validate() const { return validate_; }
  bool ignore_error() const { return ignore_error_; }

 protected:
  void set_options(const std::string& options) override;
  void on_connect(channel& link) override;

 private:
  ~seatel_acu() override = default;

  std::string command(std::string_view text, char terminator);
  void send_setting(const std::string& text, const char* failure_text);
  int read_register_pair(char high, const char* high_text, char low, const char* low_text);
  std::uint32_t read_polarization();
  // Reads the value back up to three times, sending the setting again after
  // each read that differs.
  void verify(const std::function<long()>& read, long expected, const std::function<void()>& send_again);
  void send_options(const std::string& options);

  bool validate_ = true;
  bool ignore_error_ = false;
};

}  // namespace kvnd::acu
