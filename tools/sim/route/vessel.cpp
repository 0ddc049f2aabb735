/*
 * Builds the route to sail; replaying a track file also ignores speed, loop and heading.
 */
#include "tools/sim/route/vessel.h"

namespace tarv::sim {

route plan(const vessel_settings& settings) {
  if (!settings.track_file.empty()) return route::replay(read_track_file(settings.track_file));
  return route::sail(parse_waypoints(settings.waypoints), settings.knots, settings.loop, settings.heading);
}

}  // namespace tarv::sim
