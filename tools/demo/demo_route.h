#pragma once
// The demo voyage's way, at sea all along: from the Western Approaches up
// the English Channel (mid-Channel, through coordinated area 7 south of the
// Isle of Wight), through the Strait of Dover and across the southern North
// Sea to its end off the Hook of Holland, within the demo's 10 km shoreline
// limit. The simulators sail it on great circles, out and back.

#include <cstdio>
#include <string>

namespace tarv::demo {

struct waypoint {
  double latitude, longitude;  // degrees, north and east positive
};

inline constexpr waypoint route[] = {
    {48.80, -8.00},  // the Western Approaches, south-west of the Scillies
    {49.70, -5.40},  // south of the Lizard
    {50.05, -2.50},  // mid-Channel, south of Portland
    {50.25, -0.50},  // south of Selsey Bill
    {50.75, 1.05},   // south-west of Dungeness
    {51.05, 1.55},   // the Strait of Dover
    {51.55, 2.40},   // off Dunkirk and the Belgian coast
    {51.98, 4.00},   // off the Hook of Holland
};

// "lat,lon;lat,lon;...", out and back: the simulators close the loop from
// the last waypoint to the first, so the way back lists the waypoints in
// reverse down to the second.
inline std::string route_text() {
  std::string text;
  auto add = [&](const waypoint& w) {
    char part[40];
    std::snprintf(part, sizeof part, "%s%.2f,%.2f", text.empty() ? "" : ";", w.latitude, w.longitude);
    text += part;
  };
  constexpr std::size_t count = sizeof route / sizeof route[0];
  for (std::size_t i = 0; i < count; ++i) add(route[i]);
  for (std::size_t i = count - 1; i-- > 1;) add(route[i]);
  return text;
}

}  // namespace tarv::demo
