/*
 * Carries a decision record between three forms: bytes on the wire, text for people and JSON for
 * scripts. write_decision and read_decision mirror each other field by field, with a 16-bit count
 * ahead of each of the two lists. Cutting texts to length is a separate step, clipped, which
 * write_decision does not take itself. The name and text functions turn enum and state values into
 * words, and both formatters build on them. Candidates and looks are parallel lists, matched by
 * index.
 */
#include "common/trace/decision_record.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace kvnd::trace {

namespace {

// Casts a wire byte to Enum only when it lies within first to last, both included. Only the range
// is tested, so the enum must have no gaps: with 1 and 4, the bytes 1 to 4 pass, while 0 and 5
// throw.
template <class Enum>
Enum checked(std::uint8_t value, std::uint8_t first, std::uint8_t last) {
  if (value < first || value > last) throw std::runtime_error("unknown decision record");
  return static_cast<Enum>(value);
}

// Area 12 with bound 3 gives "12(3)".
std::string pair_text(std::uint32_t area, std::uint32_t bound) {
  return std::to_string(area) + "(" + std::to_string(bound) + ")";
}

// JSON literals, which go into the output without quotes.
const char* flag(bool on) { return on ? "true" : "false"; }

}  // namespace

std::string utc(std::uint32_t seconds) {
  // Copied into a time_t because gmtime_r takes a pointer to one; it fills the local struct, so no
  // buffer is shared between calls.
  const std::time_t t = seconds;
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

// Six decimals show every millionth. With the C locale's decimal point the result is also a JSON
// number, which format_json relies on by leaving it unquoted.
std::string degrees(std::int32_t millionths) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", millionths / 1e6);
  return text;
}

std::string position_text(std::int32_t latitude, std::int32_t longitude) {
  char text[64];
  // Widened to 64 bits before abs, since the magnitude of the lowest 32-bit value does not fit in
  // 32 bits. The sign turns into the letter, so -12250000 as a longitude gives "12.250000 W"; zero
  // counts as N or E.
  std::snprintf(text, sizeof text, "%.6f %c  %.6f %c", std::abs(std::int64_t{latitude}) / 1e6, latitude < 0 ? 'S' : 'N',
                std::abs(std::int64_t{longitude}) / 1e6, longitude < 0 ? 'W' : 'E');
  return text;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  // Taken as unsigned char because plain char may be signed: bytes from 0x80 up would then compare
  // below 0x20 and be escaped as control characters. As it is they are copied unchanged, so UTF-8
  // text passes through.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // Room for the backslash, the u, four hexadecimal digits and the terminator; a tab ends in
      // u0009.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Works on its own copy, so a caller that passes a named record keeps the full texts. Lengths
// count bytes. The number of candidates is not touched: keeping to kept_candidates is up to
// whoever fills the list.
decision_record clipped(decision_record record) {
  auto clip = [](std::string& text, std::size_t length) {
    if (text.size() > length) text.resize(length);
  };
  clip(record.result_text, longest_text);
  clip(record.detail, longest_text);
  for (candidate_note& c : record.candidates) clip(c.note, longest_note);
  return record;
}

// Writes the texts at whatever length they have, so a caller that needs the size limits passes the
// record through clipped first.
void write_decision(io::packet::output_stream& out, const decision_record& r) {
  out.write<std::uint32_t>(r.sequence);
  out.write<std::uint32_t>(r.time);
  out.write<std::uint8_t>(static_cast<std::uint8_t>(r.kind));
  out.write<std::uint8_t>(static_cast<std::uint8_t>(r.fired));
  out.write<std::uint8_t>(static_cast<std::uint8_t>(r.result));
  out.write_text(r.result_text);
  out.write<std::uint32_t>(r.from_area);
  out.write<std::uint32_t>(r.from_bound);
  out.write<std::uint32_t>(r.to_area);
  out.write<std::uint32_t>(r.to_bound);
  out.write<bool>(r.transmit);
  out.write<std::int32_t>(r.longitude);
  out.write<std::int32_t>(r.latitude);
  out.write<std::uint8_t>(r.acu_state);
  out.write<std::int32_t>(r.disposition);
  out.write<std::uint32_t>(r.coordinated_area);
  out.write<std::uint32_t>(r.decision_us);
  out.write<std::uint32_t>(r.action_ms);
  out.write_text(r.detail);
  // Goes ahead of the entries so that read_decision knows how many to take. The count is 16 bits
  // wide, so the list must not exceed 65535 entries.
  out.write<std::uint16_t>(static_cast<std::uint16_t>(r.candidates.size()));
  for (const candidate_note& c : r.candidates) {
    out.write<std::uint32_t>(c.area);
    out.write<std::uint32_t>(c.bound);
    out.write<bool>(c.usable);
    out.write<bool>(c.chosen);
    out.write_text(c.note);
  }
  out.write<std::uint16_t>(r.candidates_left_out);
  // The looks have a count of their own because they may be empty while there are candidates.
  out.write<std::uint16_t>(static_cast<std::uint16_t>(r.looks.size()));
  for (const candidate_look& l : r.looks) {
    out.write<bool>(l.known);
    out.write<std::int32_t>(l.azimuth);
    out.write<std::int32_t>(l.relative_azimuth);
    out.write<std::int32_t>(l.elevation);
  }
}

// Takes the fields in the order write_decision puts them and stops after the last look, so records
// that follow one another can be read in turn from the same stream.
decision_record read_decision(io::packet::input_stream& in) {
  decision_record r;
  r.sequence = in.read<std::uint32_t>();
  r.time = in.read<std::uint32_t>();
  // The limits are the lowest and highest values of each enum. A new kind, rule or outcome needs
  // its limit raised here, or records that carry it are refused.
  r.kind = checked<decision_kind>(in.read<std::uint8_t>(), 1, 4);
  r.fired = checked<rule>(in.read<std::uint8_t>(), 1, 12);
  r.result = checked<outcome>(in.read<std::uint8_t>(), 0, 3);
  r.result_text = in.read_text();
  r.from_area = in.read<std::uint32_t>();
  r.from_bound = in.read<std::uint32_t>();
  r.to_area = in.read<std::uint32_t>();
  r.to_bound = in.read<std::uint32_t>();
  r.transmit = in.read<bool>();
  r.longitude = in.read<std::int32_t>();
  r.latitude = in.read<std::int32_t>();
  // Not checked, unlike the three enums: acu_state_name has words for values outside its list, and
  // so has disposition_name for the field that follows.
  r.acu_state = in.read<std::uint8_t>();
  r.disposition = in.read<std::int32_t>();
  r.coordinated_area = in.read<std::uint32_t>();
  r.decision_us = in.read<std::uint32_t>();
  r.action_ms = in.read<std::uint32_t>();
  r.detail = in.read_text();
  const auto count = in.read<std::uint16_t>();
  for (std::uint16_t i = 0; i < count; ++i) {
    candidate_note c;
    c.area = in.read<std::uint32_t>();
    c.bound = in.read<std::uint32_t>();
    c.usable = in.read<bool>();
    c.chosen = in.read<bool>();
    c.note = in.read_text();
    r.candidates.push_back(std::move(c));
  }
  r.candidates_left_out = in.read<std::uint16_t>();
  // Not compared with the number of candidates, so code that pairs the two lists has to check the
  // index, as both formatters do.
  const auto looks = in.read<std::uint16_t>();
  for (std::uint16_t i = 0; i < looks; ++i) {
    candidate_look l;
    l.known = in.read<bool>();
    l.azimuth = in.read<std::int32_t>();
    l.relative_azimuth = in.read<std::int32_t>();
    l.elevation = in.read<std::int32_t>();
    r.looks.push_back(l);
  }
  return r;
}

// The switch has no default, so a compiler with switch warnings on can point out a kind left out
// here. The return after it serves values outside the enum; the other enum functions below are
// built the same way.
const char* kind_name(decision_kind kind) {
  switch (kind) {
    case decision_kind::handoff:
      return "handoff";
    case decision_kind::bound_transition:
      return "bound-transition";
    case decision_kind::repointing:
      return "repointing";
    case decision_kind::transmit:
      return "transmit";
  }
  return "unknown";
}

const char* rule_name(rule fired) {
  switch (fired) {
    case rule::first_area:
      return "first-area";
    case rule::left_coverage:
      return "left-coverage";
    case rule::backup_beam:
      return "backup-beam";
    case rule::bound_change:
      return "bound-change";
    case rule::manual:
      return "manual";
    case rule::satellite_mismatch:
      return "satellite-mismatch";
    case rule::geography:
      return "geography";
    case rule::antenna_state:
      return "antenna-state";
    case rule::acu_poll_failures:
      return "acu-poll-failures";
    case rule::resume_wait:
      return "resume-wait";
    case rule::resume_margin:
      return "resume-margin";
    case rule::elevation:
      return "elevation";
  }
  return "unknown";
}

// Covers the same rules as rule_name: a new rule needs a case in both, or its record shows
// "unknown" for one of them.
const char* rule_text(rule fired) {
  switch (fired) {
    case rule::first_area:
      return "no current area: the lowest usable area whose bounds hold the vessel";
    case rule::left_coverage:
      return "the current area's bounds no longer hold the vessel: the lowest usable area whose bounds do";
    case rule::backup_beam:
      return "blocked for BLOCKAGE-CHECK-TIMEOUT with backup beams: the first covering area off the blockage list";
    case rule::bound_change:
      return "the current area still covers the vessel, from another of its bounds";
    case rule::manual:
      return "an operator's manual handoff";
    case rule::satellite_mismatch:
      return "the antenna reports another satellite than the current area's";
    case rule::geography:
      return "antenna tracking: the position decides (coordinated areas, shoreline)";
    case rule::antenna_state:
      return "the antenna is not tracking, or has been blocked for three polls";
    case rule::acu_poll_failures:
      return "three antenna polls in a row failed with TX-INHIBIT-ON-ACU-POLL-FAILURE on";
    case rule::resume_wait:
      return "out of the zone that stopped transmission, but not yet for INHIBIT-RESUME-SECONDS";
    case rule::resume_margin:
      return "out of shoreline proximity, but not yet SHORELINE-RESUME-MARGIN beyond the limit";
    case rule::elevation:
      return "the current satellite is below MIN-ELEVATION; transmission resumes 0.5 degrees above it";
  }
  return "unknown";
}

const char* outcome_name(outcome result) {
  switch (result) {
    case outcome::pending:
      return "pending";
    case outcome::done:
      return "done";
    case outcome::failed:
      return "failed";
    case outcome::dropped:
      return "dropped";
  }
  return "unknown";
}

// Takes a plain byte, so a default case handles what is not listed, among it unknown_acu_state
// (127).
const char* acu_state_name(std::uint8_t state) {
  switch (state) {
    case 0:
      return "tracking";
    case 1:
      return "searching";
    case 2:
      return "blockage";
    case 3:
      return "failure";
    default:
      return "unknown";
  }
}

// Zero, the value a new record starts with, goes to the default together with everything outside 1
// to 4.
const char* disposition_name(std::int32_t disposition) {
  switch (disposition) {
    case 1:
      return "transmit allowed";
    case 2:
      return "inside a coordinated area that forbids transmission";
    case 3:
      return "near shoreline";
    case 4:
      return "the satellite below the minimum elevation";
    default:
      return "not yet determined";
  }
}

// The leading blank is part of the text, so format_text can append it straight to the area and
// bound, and an unknown look leaves no trace. An azimuth of 201300000 prints as 201.3.
std::string look_text(const candidate_look& look) {
  if (!look.known) return {};
  char text[64];
  std::snprintf(text, sizeof text, " (az %.1f, rel %.1f, el %.1f)", look.azimuth / 1e6, look.relative_azimuth / 1e6,
                look.elevation / 1e6);
  return text;
}

// The first line has the number, time, kind and outcome, as in "handoff 12(1) -> 15(2): done in
// 340 ms"; labelled lines follow, and optional parts appear only when they hold something. Each
// line puts its newline in front, so the text ends without one.
std::string format_text(const decision_record& r) {
  std::string out = "#" + std::to_string(r.sequence) + "  " + utc(r.time) + "  " + kind_name(r.kind);
  // A handoff or bound transition names both ends, a re-pointing only its target, and a transmit
  // decision the new state of the flag.
  switch (r.kind) {
    case decision_kind::handoff:
    case decision_kind::bound_transition:
      out += " " + pair_text(r.from_area, r.from_bound) + " -> " + pair_text(r.to_area, r.to_bound);
      break;
    case decision_kind::repointing:
      out += " to area " + std::to_string(r.to_area);
      break;
    case decision_kind::transmit:
      out += r.transmit ? " allowed" : " inhibited";
      break;
  }
  out += ": " + std::string(outcome_name(r.result));
  // Zero counts as no action time, so the phrase is left out.
  if (r.action_ms != 0) out += " in " + std::to_string(r.action_ms) + " ms";
  if (!r.result_text.empty()) out += " (" + r.result_text + ")";
  out += "\n  rule       " + std::string(rule_name(r.fired)) + ": " + rule_text(r.fired);
  if (!r.detail.empty()) out += "\n  detail     " + r.detail;
  out += "\n  vessel     " + position_text(r.latitude, r.longitude) + ", antenna " + acu_state_name(r.acu_state) +
         ", transmit " + (r.transmit ? "allowed" : "inhibited");
  out += "\n  geography  " + std::string(disposition_name(r.disposition));
  if (r.coordinated_area != 0) out += " (coordinated area " + std::to_string(r.coordinated_area) + ")";
  out += "\n  decided in " + std::to_string(r.decision_us) + " us";
  if (!r.candidates.empty()) out += "\n  candidates";
  for (std::size_t i = 0; i < r.candidates.size(); ++i) {
    const candidate_note& c = r.candidates[i];
    out += "\n    " + pair_text(c.area, c.bound);
    // The looks may be missing or fewer than the candidates, so the index is tested first.
    if (i < r.looks.size()) out += look_text(r.looks[i]);
    out += "  ";
    // The chosen flag is tested first and decides whatever the usable flag says; of the others, a
    // usable candidate was passed over and an unusable one refused.
    out += c.chosen ? "chosen" : (c.usable ? "passed over" : "refused");
    if (!c.note.empty()) out += ": " + c.note;
  }
  if (r.candidates_left_out != 0) out += "\n    and " + std::to_string(r.candidates_left_out) + " more";
  return out;
}

// Built by hand in a fixed order of keys. Each text goes through json_string, which also escapes
// newlines and so keeps the object on one line; numbers and flags go in bare.
std::string format_json(const decision_record& r) {
  std::string out =
      "{\"sequence\":" + std::to_string(r.sequence) + ",\"time\":" + std::to_string(r.time) +
      ",\"utc\":" + json_string(utc(r.time)) + ",\"kind\":" + json_string(kind_name(r.kind)) +
      ",\"rule\":" + json_string(rule_name(r.fired)) + ",\"rule_text\":" + json_string(rule_text(r.fired)) +
      ",\"outcome\":" + json_string(outcome_name(r.result)) + ",\"outcome_text\":" + json_string(r.result_text) +
      ",\"from\":{\"area\":" + std::to_string(r.from_area) + ",\"bound\":" + std::to_string(r.from_bound) +
      "},\"to\":{\"area\":" + std::to_string(r.to_area) + ",\"bound\":" + std::to_string(r.to_bound) +
      "},\"transmit\":" + flag(r.transmit) + ",\"longitude\":" + degrees(r.longitude) +
      ",\"latitude\":" + degrees(r.latitude) + ",\"acu_state\":" + json_string(acu_state_name(r.acu_state)) +
      ",\"disposition\":" + std::to_string(r.disposition) +
      ",\"coordinated_area\":" + std::to_string(r.coordinated_area) +
      ",\"decision_us\":" + std::to_string(r.decision_us) + ",\"action_ms\":" + std::to_string(r.action_ms) +
      ",\"detail\":" + json_string(r.detail) + ",\"candidates\":[";
  for (std::size_t i = 0; i < r.candidates.size(); ++i) {
    const candidate_note& c = r.candidates[i];
    // A comma before every entry but the first leaves none at the end, where JSON forbids it.
    if (i != 0) out += ",";
    out += "{\"area\":" + std::to_string(c.area) + ",\"bound\":" + std::to_string(c.bound) +
           ",\"usable\":" + flag(c.usable) + ",\"chosen\":" + flag(c.chosen) + ",\"note\":" + json_string(c.note) + "}";
  }
  // The bracket closes the candidates array opened at the end of the first expression.
  out += "],\"candidates_left_out\":" + std::to_string(r.candidates_left_out);
  // The look directions beside the candidates, so that a reader of the
  // candidates sees them as before.
  if (!r.looks.empty()) {
    out += ",\"looks\":[";
    // Stops at the shorter list, because each entry takes its area and bound from the candidate at
    // the same index: three candidates and two looks give two entries.
    for (std::size_t i = 0; i < r.looks.size() && i < r.candidates.size(); ++i) {
      const candidate_look& l = r.looks[i];
      if (i != 0) out += ",";
      out +=
          "{\"area\":" + std::to_string(r.candidates[i].area) + ",\"bound\":" + std::to_string(r.candidates[i].bound);
      // An unknown direction keeps its entry but has no angles, so a script can tell it from a
      // true zero and the entries stay in step with the candidates.
      if (l.known) {
        out += ",\"azimuth\":" + degrees(l.azimuth) + ",\"relative_azimuth\":" + degrees(l.relative_azimuth) +
               ",\"elevation\":" + degrees(l.elevation);
      }
      out += "}";
    }
    out += "]";
  }
  out += "}";
  return out;
}

}  // namespace kvnd::trace
