#pragma once
// A simulated Orbit AL-7xxx antenna controller. Commands are lines
// "$0" CHANNEL OP "/" PATH "$" LF, OP "r" to read and "w" to write. An
// accepted command is answered "$Y " and its value, a refused one "$N "
// and the reason, both ended by a NUL byte; the inertial status reply
// ("$Y " STATUS "," SECONDS) ends with the byte 0xFF instead.
//
// The inertial unit initialises for a given time after start; until then
// the mode reads "init" and settings are refused. An acquisition makes the
// mode read "acqs" for a while, then the tracking mode ("stept",
// step-track, unless set otherwise). Searching and blockage periods of the
// schedule read as modes "acqs" and "blockd"; during failure periods the
// position and the compass are refused. Faults name commands by "OP/PATH"
// prefixes: refuse (with a reason), silent (no reply), garble (a value
// that is not a number).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/sim/acu/controller_server.h"
#include "tools/sim/acu/state_schedule.h"
#include "tools/sim/route/vessel.h"

namespace tarv::sim {

struct orbit_settings {
  double inertial_time = 120;  // seconds after start
  std::string tracking_mode = "stept";
  double acquire_time = 5;
  std::map<std::string, std::string> refuse;  // prefix -> reason
  std::vector<std::string> silent, garble;
};

class orbit_controller {
 public:
  orbit_controller(orbit_settings settings, route vessel, state_schedule schedule, std::function<double()> clock);

  std::unique_ptr<session> open_session();
  // One command line (without its LF).
  exchange answer(const std::string& line);

 private:
  std::string reply_to(char op, const std::string& path);
  std::string read(const std::string& path);
  std::string write(const std::string& path);
  std::string mode() const;
  double inertial_remaining() const;

  orbit_settings settings_;
  route vessel_;
  state_schedule schedule_;
  std::function<double()> clock_;
  std::string lnb_voltage_ = "13";
  double frequency_mhz_ = 0;
  int bandwidth_khz_ = 0;
  double satellite_longitude_ = 0;
  std::string polarization_ = "none";
  double acquiring_until_ = -1;
};

}  // namespace tarv::sim
