#pragma once
// A line device that only exchanges raw commands and records its hooks,
// for tests of the line devices' channels.

#include <stdexcept>
#include <string>
#include <vector>

#include "daemon/acu/channels/line_device.h"

namespace tarv::testing {

class probe_device final : public kvnd::acu::line_device {
 public:
  explicit probe_device(bool persistent) : line_device(persistent) {}

  void release() override { delete this; }
  void poll(const kvnd::acu::poll_hint&, kvnd::acu::acu_status&) override {}
  void set_satellite(const kvnd::acu::satellite_setting&) override {}
  void get_satellite(kvnd::acu::satellite_setting&) override {}

  std::string ask(const std::string& command, char terminator = '\r') {
    std::string reply;
    exchange([&] { reply = transact(command, terminator); });
    return reply;
  }

  std::vector<std::string> hooks;
  bool refuse_greeting = false;
  // Read a greeting line on connecting, as the Seatel driver does; what it
  // was goes into greetings.
  bool read_greeting = false;
  std::vector<std::string> greetings;

 protected:
  void on_connect(channel& link) override {
    hooks.push_back("connect");
    if (refuse_greeting) throw std::runtime_error("greeting refused");
    if (read_greeting) greetings.push_back(link.read_until(256, '\n'));
  }
  void on_disconnect() override { hooks.push_back("disconnect"); }

 private:
  ~probe_device() override = default;
};

}  // namespace tarv::testing
