#pragma once
// What tarv-replay shows of a replayed voyage: the timeline of handoffs,
// bound transitions and transmit-inhibit stretches, and the KML map of the
// track coloured by beam with the stretches marked.

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/replay/voyage_replay.h"

namespace replay {

struct timeline_options {
  bool dated = true;     // times since 1970; otherwise since the track's start
  bool explain = false;  // each decision's rule and candidates under its line
  bool events = false;   // every event the unit would write, not only the decisions
};

void write_timeline(std::ostream& out, const replay_result& result, const timeline_options& options);

// The beam's colour, as red, green, blue, by the area's place in the table.
struct colour {
  std::uint8_t red, green, blue;
};
colour beam_colour(const kvnd::service_area_table& areas, std::uint32_t area);

void write_replay_kml(const std::string& path, const std::string& title, const replay_result& result,
                      voyage_replay& unit, bool dated);

// "2024-05-01 12:00:00 UTC", or "+01:02:03" in an undated track.
std::string time_text(double seconds, bool dated, double start);

}  // namespace replay
