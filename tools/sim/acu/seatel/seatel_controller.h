#pragma once
// A simulated Seatel antenna controller. Its registers keep what was set
// and are shared by all connections; position and heading come from the
// vessel's route, the status from the state schedule. Faults, each a list
// of command prefixes: corrupt (a 0x01 byte in the reply), refuse (answered
// "ERR>": a setting not accepted, a register not read), stuck (a setting
// acknowledged but not stored), silent (no reply).
//
// Framing: "H" and "S" are whole commands on their own; every other
// command ends with CR. Settings and register reads are answered with
// their echo or value, CR LF and the prompt ">"; position, heading and
// status replies end with CR. Status bytes are 0x40 plus the status bits,
// so that they stay printable.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/sim/acu/controller_server.h"
#include "tools/sim/acu/state_schedule.h"
#include "tools/sim/route/vessel.h"

namespace tarv::sim {

struct seatel_settings {
  std::string greeting = "Seatel antenna controller (simulated)";
  std::vector<std::string> corrupt, refuse, stuck, silent;
};

class seatel_controller {
 public:
  seatel_controller(seatel_settings settings, route vessel, state_schedule schedule, std::function<double()> clock);

  std::unique_ptr<session> open_session();
  // One command (without its CR).
  exchange answer(const std::string& command);

 private:
  std::string reply_to(const std::string& command);
  std::string position_reply() const;
  std::string heading_reply() const;
  std::string status_reply() const;
  std::string register_reply(char letter) const;
  std::string setting_reply(const std::string& command);

  seatel_settings settings_;
  route vessel_;
  state_schedule schedule_;
  std::function<double()> clock_;
  std::uint16_t longitude_ = 0;  // tenths of a degree, westward
  std::uint16_t polarization_ = 0;
  std::uint16_t frequency_ = 0;  // MHz
  std::uint16_t baud_ = 0;       // four per kHz of bandwidth
};

}  // namespace tarv::sim
