/*
 * Carries a look-ahead report between its binary form and the wording people and scripts read.
 * write_report and read_report are mirror images over one fixed sequence of fields, so a report
 * written by one side can be rebuilt by the other. The text side is built in layers: small helpers
 * word a course, an area, a delay or a position, next_line joins them into one line, and
 * format_text and format_json lay out the whole report. Nothing here computes a prediction or
 * keeps state between calls; the functions depend on the report arriving with its events already
 * in order.
 */
#include "common/ahead/ahead_report.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/trace/decision_record.h"

namespace kvnd::ahead {

namespace {

// The format must consume exactly one double. snprintf cuts the text at 47 characters instead of
// overrunning the buffer.
std::string number(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string one_decimal(double value) { return number(value, "%.1f"); }

// The switch has no default, which lets the compiler warn when a new state lacks a name; the
// return after it serves values outside the enumeration.
const char* course_name(course_state c) {
  switch (c) {
    case course_state::too_few_positions:
      return "no course (too few positions yet)";
    case course_state::drifting:
      return "no course (stationary or drifting)";
    case course_state::steady:
      return "steady";
    case course_state::changing:
      return "course changing";
  }
  return "unknown";
}

// These keys go into the JSON, where scripts may compare them, so they stay separate from the
// wording in course_name, which can change more freely.
const char* course_key(course_state c) {
  switch (c) {
    case course_state::too_few_positions:
      return "too-few-positions";
    case course_state::drifting:
      return "drifting";
    case course_state::steady:
      return "steady";
    case course_state::changing:
      return "changing";
  }
  return "unknown";
}

const char* kind_key(event_kind k) {
  switch (k) {
    case event_kind::handoff:
      return "handoff";
    case event_kind::bound_transition:
      return "bound-transition";
    case event_kind::mute:
      return "mute";
    case event_kind::mute_end:
      return "mute-end";
    case event_kind::coverage_lost:
      return "coverage-lost";
  }
  return "unknown";
}

// Only reason 2 makes use of the coordinated area number. The reason byte is not checked on
// reading, so a code not listed here ends up as "unknown" and does not fail.
std::string reason_text(const event& e) {
  switch (e.reason) {
    case 2:
      return "coordinated area " + std::to_string(e.coordinated_area);
    case 3:
      return "shoreline";
    case 4:
      return "elevation";
    default:
      return "unknown";
  }
}

// Area 2 with bound 1 and the description "Europe East" gives "[2(1)] Europe East"; without a
// description the text ends at the bracket.
std::string pair_text(const event& e) {
  std::string text = "[" + std::to_string(e.area) + "(" + std::to_string(e.bound) + ")]";
  if (!e.area_text.empty()) text += " " + e.area_text;
  return text;
}

// Tells whether the course, speed and predictions mean anything to a reader; next_line and
// format_text leave them out otherwise.
bool has_course(const report& r) { return r.course == course_state::steady || r.course == course_state::changing; }

}  // namespace

// The stream carries no field names or tags, so the order and width of each write is the format
// itself. A change here needs the same change at the same place in read_report.
void write_report(io::packet::output_stream& out, const report& r) {
  out.write<std::uint32_t>(r.time);
  out.write<std::uint8_t>(static_cast<std::uint8_t>(r.course));
  out.write<double>(r.course_degrees);
  out.write<double>(r.speed_knots);
  out.write<double>(r.heading_rate);
  out.write<std::int32_t>(r.longitude);
  out.write<std::int32_t>(r.latitude);
  out.write<std::uint32_t>(r.lookahead_minutes);
  out.write<std::uint32_t>(r.looked_seconds);
  out.write<double>(r.min_elevation);
  out.write_text(r.zones);
  out.write<bool>(r.current.known);
  out.write<std::uint32_t>(r.current.area);
  out.write_text(r.current.area_text);
  out.write<double>(r.current.azimuth);
  out.write<double>(r.current.relative_azimuth);
  out.write<double>(r.current.elevation);
  out.write_text(r.current.hidden_by);
  // The count travels as one byte, so the list must not hold more than 255 events, or the count
  // would no longer match the records after it.
  out.write<std::uint8_t>(static_cast<std::uint8_t>(r.events.size()));
  for (const event& e : r.events) {
    out.write<std::uint8_t>(static_cast<std::uint8_t>(e.kind));
    out.write<std::uint32_t>(e.seconds);
    out.write<std::int32_t>(e.longitude);
    out.write<std::int32_t>(e.latitude);
    out.write<std::uint32_t>(e.area);
    out.write<std::uint32_t>(e.bound);
    out.write<std::uint8_t>(e.reason);
    out.write<std::uint32_t>(e.coordinated_area);
    out.write_text(e.area_text);
  }
}

report read_report(io::packet::input_stream& in) {
  const auto unknown = [] { return std::runtime_error("unknown look-ahead report"); };
  report r;
  r.time = in.read<std::uint32_t>();
  const auto course = in.read<std::uint8_t>();
  // The check takes changing as the highest state. A state added after it must move this limit, or
  // reports using it are refused.
  if (course > static_cast<std::uint8_t>(course_state::changing)) throw unknown();
  r.course = static_cast<course_state>(course);
  r.course_degrees = in.read<double>();
  r.speed_knots = in.read<double>();
  r.heading_rate = in.read<double>();
  r.longitude = in.read<std::int32_t>();
  r.latitude = in.read<std::int32_t>();
  r.lookahead_minutes = in.read<std::uint32_t>();
  r.looked_seconds = in.read<std::uint32_t>();
  r.min_elevation = in.read<double>();
  r.zones = in.read_text();
  r.current.known = in.read<bool>();
  r.current.area = in.read<std::uint32_t>();
  r.current.area_text = in.read_text();
  r.current.azimuth = in.read<double>();
  r.current.relative_azimuth = in.read<double>();
  r.current.elevation = in.read<double>();
  r.current.hidden_by = in.read_text();
  const auto count = in.read<std::uint8_t>();
  for (std::uint8_t i = 0; i < count; ++i) {
    event e;
    const auto kind = in.read<std::uint8_t>();
    // Kinds start at 1, so zero is refused as well as values past the last kind. Checking before
    // the cast keeps unlisted kinds out of the switches below.
    if (kind < 1 || kind > static_cast<std::uint8_t>(event_kind::coverage_lost)) throw unknown();
    e.kind = static_cast<event_kind>(kind);
    e.seconds = in.read<std::uint32_t>();
    e.longitude = in.read<std::int32_t>();
    e.latitude = in.read<std::int32_t>();
    e.area = in.read<std::uint32_t>();
    e.bound = in.read<std::uint32_t>();
    e.reason = in.read<std::uint8_t>();
    e.coordinated_area = in.read<std::uint32_t>();
    e.area_text = in.read_text();
    r.events.push_back(std::move(e));
  }
  return r;
}

std::string event_text(const event& e) {
  switch (e.kind) {
    case event_kind::handoff:
      return "handoff to " + pair_text(e);
    case event_kind::bound_transition:
      return "bound transition to " + pair_text(e);
    case event_kind::mute:
      return "transmit mute (" + reason_text(e) + ")";
    case event_kind::mute_end:
      return "transmit resumes (" + reason_text(e) + " behind)";
    case event_kind::coverage_lost:
      return "loss of all coverage";
  }
  return "unknown";
}

std::string eta_text(std::uint32_t seconds) {
  if (seconds < 60) return "in " + std::to_string(seconds) + " s";
  // Rounds to the nearest minute before choosing the form: 89 s gives 1 min, 90 s gives 2 min, and
  // 3570 s becomes 60 minutes and so reads "in 1 h 0 min", never "in 60 min".
  const std::uint32_t minutes = (seconds + 30) / 60;
  if (minutes < 60) return "in " + std::to_string(minutes) + " min";
  return "in " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

std::string short_position(std::int32_t latitude, std::int32_t longitude) {
  const auto part = [](std::int32_t millionths, char positive, char negative) {
    // Widening to 64 bits first lets abs take even the lowest 32-bit value. The letter carries the
    // sign: -2100000 as a longitude gives "2.1W", and zero counts as north or east.
    return one_decimal(std::abs(std::int64_t{millionths}) / 1e6) + (millionths < 0 ? negative : positive);
  };
  return part(latitude, 'N', 'S') + " " + part(longitude, 'E', 'W');
}

std::string sight_text(const satellite_sight& s) {
  if (!s.known) return "no current satellite";
  std::string text = "az " + one_decimal(s.azimuth) + "° (rel " + one_decimal(s.relative_azimuth) + "°) el " +
                     one_decimal(s.elevation) + "°";
  if (!s.hidden_by.empty()) text += ", inside blockage zone " + s.hidden_by;
  return text;
}

std::string next_line(const report& r) {
  // Without a course the reason for its absence replaces the prediction, whatever the event list
  // holds.
  if (!has_course(r)) return std::string("next: ") + course_name(r.course);
  std::string line = "next: ";
  if (r.events.empty()) {
    // Names the time really sailed, not the time asked for, rounded to the nearest minute: 1000 s
    // gives 17 min.
    line += "nothing within " + std::to_string((r.looked_seconds + 30) / 60) + " min";
  } else {
    // The front event is the next one only because the list is ordered soonest first; it is not
    // sorted here.
    const event& e = r.events.front();
    line += event_text(e) + " " + eta_text(e.seconds) + " at " + short_position(e.latitude, e.longitude);
  }
  if (r.course == course_state::changing) line += " (course changing)";
  return line;
}

std::string format_text(const report& r) {
  std::string out = "course:    " + std::string(course_name(r.course));
  if (has_course(r)) {
    out += ", " + one_decimal(r.course_degrees) + "° at " + one_decimal(r.speed_knots) + " kn from " +
           short_position(r.latitude, r.longitude) + " (heading turning " + one_decimal(r.heading_rate) + "°/min)";
  }
  out += "\nsatellite: ";
  if (r.current.known) out += std::to_string(r.current.area) + " " + r.current.area_text + ", ";
  // When no satellite is known, sight_text supplies the words itself, so the line is never left
  // blank.
  out += sight_text(r.current);
  out += "\nahead:     " + std::to_string(r.lookahead_minutes) + " min";
  // Half a minute of slack hides mere rounding. With 60 minutes asked, 3570 s sailed adds no note,
  // while 3569 s adds "59.5 min sailed".
  if (has_course(r) && r.looked_seconds + 30 < r.lookahead_minutes * 60) {
    out += " asked, " + one_decimal(r.looked_seconds / 60.0) + " min sailed at this speed";
  }
  // Zero is treated as no minimum and is not shown.
  if (r.min_elevation > 0) out += ", minimum elevation " + one_decimal(r.min_elevation) + "°";
  if (!r.zones.empty()) out += ", blockage zones " + r.zones;
  if (!has_course(r)) return out;
  if (r.events.empty()) out += "\n  nothing expected";
  for (const event& e : r.events) {
    out += "\n  " + eta_text(e.seconds) + "  " + event_text(e) + " at " + short_position(e.latitude, e.longitude);
  }
  return out;
}

// Unlike format_text, this writes the course figures and events whatever the course state is, so a
// script should look at "course" before relying on them.
std::string format_json(const report& r) {
  using trace::degrees;
  using trace::json_string;
  const satellite_sight& s = r.current;
  std::string out =
      "{\"time\":" + std::to_string(r.time) + ",\"course\":" + json_string(course_key(r.course)) +
      ",\"course_degrees\":" + number(r.course_degrees, "%.2f") + ",\"speed_knots\":" + number(r.speed_knots, "%.2f") +
      ",\"heading_rate\":" + number(r.heading_rate, "%.2f") + ",\"longitude\":" + degrees(r.longitude) +
      ",\"latitude\":" + degrees(r.latitude) + ",\"lookahead_minutes\":" + std::to_string(r.lookahead_minutes) +
      ",\"looked_seconds\":" + std::to_string(r.looked_seconds) +
      ",\"min_elevation\":" + number(r.min_elevation, "%g") + ",\"blockage_zones\":" + json_string(r.zones) +
      ",\"satellite\":";
  // An unknown satellite becomes null, not an object full of zeros that could pass for a real
  // direction.
  if (s.known) {
    out += "{\"area\":" + std::to_string(s.area) + ",\"area_text\":" + json_string(s.area_text) +
           ",\"azimuth\":" + number(s.azimuth, "%.2f") + ",\"relative_azimuth\":" + number(s.relative_azimuth, "%.2f") +
           ",\"elevation\":" + number(s.elevation, "%.2f") +
           ",\"blockage_zone\":" + (s.hidden_by.empty() ? std::string("null") : json_string(s.hidden_by)) + "}";
  } else {
    out += "null";
  }
  // Reuses next_line so that scripts get the same sentence as people do.
  out += ",\"next\":" + json_string(next_line(r)) + ",\"events\":[";
  for (std::size_t i = 0; i < r.events.size(); ++i) {
    const event& e = r.events[i];
    if (i != 0) out += ",";
    out += "{\"kind\":" + json_string(kind_key(e.kind)) + ",\"seconds\":" + std::to_string(e.seconds) +
           ",\"longitude\":" + degrees(e.longitude) + ",\"latitude\":" + degrees(e.latitude) +
           ",\"area\":" + std::to_string(e.area) + ",\"bound\":" + std::to_string(e.bound) +
           ",\"area_text\":" + json_string(e.area_text) + ",\"reason\":" + std::to_string(e.reason) +
           ",\"coordinated_area\":" + std::to_string(e.coordinated_area) + ",\"text\":" + json_string(event_text(e)) +
           "}";
  }
  return out + "]}";
}

}  // namespace kvnd::ahead
