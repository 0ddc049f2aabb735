#pragma once
// How a simulator is told where the vessel sails: waypoints at a speed, or
// a recorded track file.

#include <string>

#include "common/geo/route.h"

namespace tarv::sim {

// The simulators' vessel sails common/geo's routes.
using kvnd::geo::fix;
using kvnd::geo::parse_waypoints;
using kvnd::geo::read_track_file;
using kvnd::geo::route;
using kvnd::geo::timed_fix;

struct vessel_settings {
  // From Portsmouth harbour's approach to Cherbourg and back.
  std::string waypoints = "50.766,-1.100;49.700,-1.617";
  double knots = 18;
  bool loop = true;
  double heading = 0;      // of a vessel that does not move
  std::string track_file;  // when set, replaces the waypoints
};

route plan(const vessel_settings& settings);

}  // namespace tarv::sim
