/*
 * Turns the engine's replies into plain structs, then renders each struct either as text for a
 * person or as JSON. Control runs in two stages: parse_status and parse_track read binary results,
 * and the format and format_json overloads only read the filled structs. The helpers in the
 * unnamed namespace build the optional parts of a status. They return fragments that start with
 * their own newline or comma, so they can be appended only to text already begun. No state is kept
 * between calls.
 */
#include "tools/tarvctl/views.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/mcmd/rejections.h"
#include "common/status/status_report.h"
#include "common/trace/decision_record.h"
#include "tools/tarvctl/client.h"

namespace tarvctl {

namespace {

using kvnd::trace::degrees;
using kvnd::trace::position_text;

const char* acu_state_name(std::uint32_t state) {
  // The range check comes before the narrowing cast: 0x100 would otherwise become 0 and be shown
  // under the name of state 0.
  return state <= 0xFF ? kvnd::trace::acu_state_name(static_cast<std::uint8_t>(state)) : "unknown";
}

const char* flag(bool on) { return on ? "true" : "false"; }

std::string number(double value) {
  // %g keeps six significant digits and drops trailing zeros, so 2.0 gives "2" and 0.25 gives
  // "0.25". Its longest results fit well within 32 characters.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// What holds transmission off after a zone: the zone itself, or one of the
// resume rules; empty when nothing does.
std::string held_by_name(const kvnd::geo::geography_status& g) {
  // held_zone is tested first, so a held_by value left over without a zone is ignored. Only a
  // non-zero held_by is looked up as a rule.
  if (g.held_zone == 0) return {};
  if (g.held_by == 0) return "zone";
  return kvnd::trace::rule_name(static_cast<kvnd::trace::rule>(g.held_by));
}

std::string held_zone_text(const kvnd::geo::geography_status& g) {
  // Every value other than 2 reads as shoreline proximity, including 0, so callers must rule out 0
  // first, as geography_lines does.
  return g.held_zone == 2 ? "coordinated area " + std::to_string(g.held_area) : "shoreline proximity";
}

// "rejected:  empty 0, version 1, ...": every reason the unit counts.
std::string rejection_line(const std::vector<std::uint64_t>& counts) {
  std::string out = "\nrejected:  ";
  // The position in the vector is the reason itself, so the counters must stay in the order of the
  // rejection enumeration.
  for (std::size_t reason = 0; reason < counts.size(); ++reason) {
    if (reason > 0) out += ", ";
    out += kvnd::multicommand::rejection_name(reason) + " " + std::to_string(counts[reason]);
  }
  return out;
}

std::string rejection_json(const std::vector<std::uint64_t>& counts) {
  // The leading comma continues an object that format_json has already opened. With no counters
  // the result is an empty object, not a missing key.
  std::string out = ",\"rejected\":{";
  for (std::size_t reason = 0; reason < counts.size(); ++reason) {
    if (reason > 0) out += ",";
    out += "\"" + kvnd::multicommand::rejection_key(reason) + "\":" + std::to_string(counts[reason]);
  }
  return out + "}";
}

std::string geography_lines(const kvnd::geo::geography_status& g) {
  std::string out = "\nshoreline: limit " + number(g.shoreline_km) + " km";
  // There are three cases: no database, a database with a known longest segment, and one without
  // that record. With a 5 km limit, a 0.5 km margin and 2 km segments, the line reads "limit 5 km
  // + 0.5 km for the database's segments of up to 2 km", then the source in brackets.
  if (!g.shoreline_loaded) {
    out += ", but no shoreline database";
  } else if (g.max_segment_km > 0) {
    out += " + " + number(g.segment_margin_km) + " km for the database's segments of up to " +
           number(g.max_segment_km) + " km (" + g.source + ")";
  } else {
    out += ", to the database's vertices (it has no segment record)";
  }
  out += "\nresume:    ";
  // Both values must be zero for "at once"; a delay of 0 s with a 1 km margin still prints the
  // full rule.
  if (g.resume_seconds == 0 && g.resume_margin_km == 0) {
    out += "at once out of a zone";
  } else {
    out += "after " + std::to_string(g.resume_seconds) + " s out of a zone, " + number(g.resume_margin_km) +
           " km beyond the shoreline limit";
  }
  // A held_by of 0 means the zone itself is the cause, so there is no time outside it to report
  // and the line is left out.
  if (g.held_zone != 0 && g.held_by != 0) {
    out += "\nheld off:  out of " + held_zone_text(g) + " for " + std::to_string(g.outside_seconds) + " s (" +
           held_by_name(g) + ")";
  }
  return out;
}

std::string geography_json(const kvnd::geo::geography_status& g) {
  const std::string held = held_by_name(g);
  // One operand of the first + must be a std::string, since a literal and the pointer from flag
  // cannot be added.
  return ",\"shoreline_loaded\":" + std::string(flag(g.shoreline_loaded)) +
         ",\"max_segment_km\":" + number(g.max_segment_km) + ",\"segment_margin_km\":" + number(g.segment_margin_km) +
         ",\"shoreline_source\":" + json_string(g.source) + ",\"shoreline_km\":" + number(g.shoreline_km) +
         ",\"resume_seconds\":" + std::to_string(g.resume_seconds) +
         ",\"resume_margin_km\":" + number(g.resume_margin_km) +
         ",\"held_by\":" + (held.empty() ? "null" : json_string(held)) +
         ",\"held_zone\":" + std::to_string(g.held_zone) + ",\"held_area\":" + std::to_string(g.held_area) +
         ",\"outside_seconds\":" + std::to_string(g.outside_seconds);
}

}  // namespace

// Merges two results into one struct. The optional members geography, ahead and rejections are not
// in either result and stay empty here, so the caller has to set them before formatting if they
// are to appear.
status parse_status(io::packet::input_stream text, io::packet::input_stream report) {
  const kvnd::status::status_text t = kvnd::status::read_status_text(text);
  const kvnd::status::status_report r = kvnd::status::read_status_report(report);
  status s;
  s.transmit = t.transmit;
  s.area = t.area;
  s.bound = t.bound;
  s.area_text = t.area_text;
  s.reason = t.reason;
  s.near_shore = t.near_shore;
  s.longitude = r.longitude;
  s.latitude = r.latitude;
  s.heading = r.heading;
  s.automatic = r.automatic;
  s.stealth = r.stealth;
  s.last_poll = r.last_poll;
  s.seconds_running = r.seconds_running;
  s.coordinated_area = r.coordinated_area;
  return s;
}

std::string format(const status& s) {
  std::string out = std::string("transmit:  ") + (s.transmit ? "allowed" : "inhibited (" + s.reason + ")") + "\n";
  out += "area:      " + std::to_string(s.area) + " bound " + std::to_string(s.bound) + "  " + s.area_text + "\n";
  out += "position:  " + position_text(s.latitude, s.longitude) + "  heading " + degrees(s.heading) + "\n";
  out += std::string("handoff:   ") + (s.automatic ? "automatic" : "manual") + (s.stealth ? ", stealth" : "") + "\n";
  out += "near shore: " + std::string(s.near_shore ? "yes" : "no") + "  coordinated area " +
         std::to_string(s.coordinated_area) + "\n";
  // This line ends without a newline because each optional part below brings its own; the finished
  // text therefore has no trailing newline.
  out += "last poll: " + utc(s.last_poll) + "  running " + std::to_string(s.seconds_running) + " s";
  if (s.geography) out += geography_lines(*s.geography);
  if (s.ahead) {
    out += "\nsatellite: " + kvnd::ahead::sight_text(s.ahead->current);
    out += "\n" + kvnd::ahead::next_line(*s.ahead);
  }
  if (s.rejections) out += rejection_line(*s.rejections);
  return out;
}

// Absent optional parts leave their keys out altogether instead of writing null. Times stay raw
// numbers here, while the text form passes last_poll through utc.
std::string format_json(const status& s) {
  return std::string("{\"transmit\":") + flag(s.transmit) + ",\"reason\":" + json_string(s.reason) +
         ",\"area\":" + std::to_string(s.area) + ",\"bound\":" + std::to_string(s.bound) +
         ",\"area_text\":" + json_string(s.area_text) + ",\"longitude\":" + degrees(s.longitude) +
         ",\"latitude\":" + degrees(s.latitude) + ",\"heading\":" + degrees(s.heading) +
         ",\"automatic\":" + flag(s.automatic) + ",\"stealth\":" + flag(s.stealth) +
         ",\"near_shore\":" + flag(s.near_shore) + ",\"coordinated_area\":" + std::to_string(s.coordinated_area) +
         ",\"last_poll\":" + std::to_string(s.last_poll) + ",\"seconds_running\":" + std::to_string(s.seconds_running) +
         (s.geography ? geography_json(*s.geography) : std::string()) +
         (s.ahead ? ",\"ahead\":" + kvnd::ahead::format_json(*s.ahead) : std::string()) +
         (s.rejections ? rejection_json(*s.rejections) : std::string()) + "}";
}

std::vector<track_record> parse_track(io::packet::input_stream& result, bool backwards) {
  const auto count = result.read<std::uint32_t>();
  // Only a backwards result carries this second number. It must be consumed though unused, or the
  // first record would be read four bytes too early.
  if (backwards) result.read<std::uint32_t>();  // the log's total
  std::vector<track_record> records;
  for (std::uint32_t i = 0; i < count; ++i) {
    track_record r;
    // These reads follow the record's layout in the stream, so their order and widths cannot
    // change independently of the sender.
    r.flags = result.read<std::uint8_t>();
    r.modem_model = result.read<std::uint8_t>();
    r.time = result.read<std::uint32_t>();
    r.longitude = result.read<std::int32_t>();
    r.latitude = result.read<std::int32_t>();
    r.heading = result.read<std::int32_t>();
    // Four bytes of the record are not kept, but passing over them is what lines up the satellite
    // field.
    result.skip(4);
    r.satellite = result.read<std::int32_t>();
    r.transmit = result.read<bool>();
    r.acu_state = result.read<std::uint32_t>();
    // A single length byte precedes the modem status, so it holds 0 to 255 bytes. The vector is
    // sized first because read_bytes writes straight into its storage.
    r.modem_status.resize(result.read<std::uint8_t>());
    result.read_bytes(r.modem_status.data(), r.modem_status.size());
    records.push_back(std::move(r));
  }
  return records;
}

std::string format(const track_record& r) {
  // Bit 0 of flags marks a valid position and bit 1 a valid modem status: flags of 3 shows both,
  // while 2 shows "position N/A" with the modem's byte count.
  const bool position = (r.flags & 1) != 0;
  std::string out = utc(r.time) + "  ";
  out += position ? position_text(r.latitude, r.longitude) + "  hdg " + degrees(r.heading) : "position N/A";
  out +=
      r.satellite == static_cast<std::int32_t>(0x80000000) ? "  satellite none" : "  satellite " + degrees(r.satellite);
  out += std::string("  tx ") + (r.transmit ? "on" : "off") + "  acu " + acu_state_name(r.acu_state);
  out += (r.flags & 2) != 0 ? "  modem status " + std::to_string(r.modem_status.size()) + " bytes" : "  modem N/A";
  return out;
}

std::string format_json(const track_record& r) {
  std::string status_hex;
  // Two digits per byte keep the string splittable: 0x0A and 0xFF give "0AFF". The third character
  // of the buffer holds the terminator.
  for (std::uint8_t b : r.modem_status) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    status_hex += two;
  }
  // Coordinates and modem fields are written even when their flags are clear, so a consumer must
  // check position_valid and modem_valid before using them. The lowest 32-bit value stands for no
  // satellite and becomes null.
  return "{\"time\":" + std::to_string(r.time) + ",\"position_valid\":" + flag((r.flags & 1) != 0) +
         ",\"modem_valid\":" + flag((r.flags & 2) != 0) + ",\"modem_model\":" + std::to_string(r.modem_model) +
         ",\"longitude\":" + degrees(r.longitude) + ",\"latitude\":" + degrees(r.latitude) +
         ",\"heading\":" + degrees(r.heading) + ",\"satellite\":" +
         (r.satellite == static_cast<std::int32_t>(0x80000000) ? std::string("null") : degrees(r.satellite)) +
         ",\"transmit\":" + flag(r.transmit) + ",\"acu_state\":" + json_string(acu_state_name(r.acu_state)) +
         ",\"modem_status\":" + json_string(status_hex) + "}";
}

}  // namespace tarvctl
