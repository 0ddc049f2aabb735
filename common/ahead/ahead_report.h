#pragma once
// What the unit expects next: from its newest positions an estimate of the
// vessel's course and speed, sailed forward through the handoff engine's
// own rules, gives the first predicted handoff, bound transition, transmit
// mute and its end, and loss of all coverage, each with when and where;
// beside it where the antenna looks for the current satellite. Read with a
// code of this unit beyond the original catalogue (frame version 1), beside
// the decision trace's 0x8100 and the geography status's 0x8101: no request
// payload; the result is status 0 and the fields in order, integers
// big-endian, reals as their eight IEEE 754 bytes least significant first,
// texts length-prefixed. tarvctl ahead and tarvctl status show it.

#include <cstdint>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::ahead {

enum class course_state : std::uint8_t {
  too_few_positions = 0,  // no course: not enough positions yet
  drifting = 1,           // no course: stationary or drifting
  steady = 2,
  changing = 3,  // the heading turns faster than a steady course allows: predictions may be wrong
};

enum class event_kind : std::uint8_t {
  handoff = 1,
  bound_transition = 2,
  mute = 3,      // transmission stops
  mute_end = 4,  // and resumes
  coverage_lost = 5,
};

struct event {
  event_kind kind = event_kind::handoff;
  std::uint32_t seconds = 0;                 // after the report's time
  std::int32_t longitude = 0, latitude = 0;  // millionths of a degree
  std::uint32_t area = 0, bound = 0;         // a handoff's or transition's target; the area in use otherwise
  std::uint8_t reason = 0;                   // a mute's or its end's: 2 coordinated area, 3 shoreline, 4 elevation
  std::uint32_t coordinated_area = 0;
  std::string area_text;  // the area's description
  friend bool operator==(const event&, const event&) = default;
};

// Where the antenna looks for the current area's satellite.
struct satellite_sight {
  bool known = false;  // false without a current area in the table
  std::uint32_t area = 0;
  std::string area_text;
  double azimuth = 0, relative_azimuth = 0, elevation = 0;  // degrees
  std::string hidden_by;  // the blockage zone its direction lies in ("170-190"); empty when none
  friend bool operator==(const satellite_sight&, const satellite_sight&) = default;
};

struct report {
  std::uint32_t time = 0;  // wall-clock seconds of the estimate's newest position
  course_state course = course_state::too_few_positions;
  double course_degrees = 0, speed_knots = 0, heading_rate = 0;  // true; knots; degrees a minute
  std::int32_t longitude = 0, latitude = 0;                      // where the estimate puts the vessel at time
  std::uint32_t lookahead_minutes = 0;                           // LOOKAHEAD-MINUTES
  std::uint32_t looked_seconds = 0;                              // how far it sailed: less at high speed
  double min_elevation = 0;                                      // MIN-ELEVATION
  std::string zones;                                             // BLOCKAGE-ZONES
  satellite_sight current;
  std::vector<event> events;  // the first of each kind, soonest first
  friend bool operator==(const report&, const report&) = default;
};

void write_report(io::packet::output_stream& out, const report& r);
// io::underflow when the bytes end early; a course state or event kind
// outside the lists fails with "unknown look-ahead report".
report read_report(io::packet::input_stream& in);

// "handoff to [2(1)] Europe East", "transmit mute (coordinated area 7)", ...
std::string event_text(const event& e);
// "in 23 min", "in 40 s", "in 1 h 5 min".
std::string eta_text(std::uint32_t seconds);
// "49.5N 2.1W"
std::string short_position(std::int32_t latitude, std::int32_t longitude);
// "az 201.3° (rel 111.3°) el 28.4°", and where it lies in a blockage zone.
std::string sight_text(const satellite_sight& s);

// The one line of tarvctl status: "next: handoff to [2(1)] Europe East in 23
// min at 49.5N 2.1W".
std::string next_line(const report& r);
// For people: the course, the satellite, then one event a line.
std::string format_text(const report& r);
// For scripts: one JSON object on one line.
std::string format_json(const report& r);

}  // namespace kvnd::ahead
