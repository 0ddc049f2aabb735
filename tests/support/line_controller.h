#pragma once
// A simulated controller on a line, as the line drivers meet it: an ACU
// simulator on loopback TCP, or on a serial line, the controller end of a
// null modem whose unit end the driver opens.

#include <memory>
#include <string>
#include <vector>

#include "common/net/address.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/null_modem.h"

namespace tarv::testing {

enum class line_link { tcp, serial };

class line_controller {
 public:
  line_controller(const std::string& program, std::vector<std::string> args, line_link link,
                  net::ipv4 listen = net::ipv4::loopback()) {
    if (link == line_link::tcp) {
      sim_ = std::make_unique<acu_simulator>(program, std::move(args), listen);
      return;
    }
    cable_ = std::make_unique<null_modem>();
    sim_ =
        std::make_unique<acu_simulator>(program, acu_simulator::serial_line{cable_->controller_end()}, std::move(args));
  }

  acu_simulator& sim() { return *sim_; }
  const acu_simulator& sim() const { return *sim_; }
  // The cable of a serial line.
  null_modem& cable() { return *cable_; }
  // The channel type and configuration an ACU configuration string starts
  // with: "tcp ADDRESS PORT" or "serial DEVICE".
  std::string channel() const { return cable_ ? "serial " + cable_->unit_end() : sim_->tcp_config(); }

 private:
  std::unique_ptr<null_modem> cable_;
  std::unique_ptr<acu_simulator> sim_;
};

}  // namespace tarv::testing
