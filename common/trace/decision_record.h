#pragma once
// One decision of the handoff engine as its trace keeps it: what was
// decided (a handoff, a bound transition, a re-pointing of the antenna, a
// change of the transmit flag), the rule that fired, the candidates with
// why each was refused or passed over, where the vessel was and what the
// antenna and the geography said, and how long it took. The unit serves its
// newest records over the command protocol; tarvctl and tarv-replay show
// them. Integers are big-endian on the wire, texts length-prefixed.

#include <cstdint>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::trace {

// The trace is read with read_decision_records (common/mcmd/catalogue.h), a
// code beyond the original catalogue that needs frame version 1. Request:
// unsigned 32-bit number of newest records to skip, unsigned 32-bit number
// wanted. Result: status 0, unsigned 32-bit number of records held,
// unsigned 32-bit number returned, then the records, newest first, as many
// as fit the reply.

enum class decision_kind : std::uint8_t {
  handoff = 1,
  bound_transition = 2,
  repointing = 3,
  transmit = 4,
};

enum class rule : std::uint8_t {
  first_area = 1,          // no current area yet
  left_coverage = 2,       // the current area's bounds no longer hold the vessel
  backup_beam = 3,         // a long blockage: a covering area off the blockage list
  bound_change = 4,        // another bound of the current area holds the vessel
  manual = 5,              // an operator's handoff command
  satellite_mismatch = 6,  // the antenna points at another satellite
  geography = 7,           // the position decides transmission
  antenna_state = 8,       // the antenna is not tracking, or blocked too long
  acu_poll_failures = 9,   // three failed antenna polls in a row
  resume_wait = 10,        // out of the zone, but not yet for INHIBIT-RESUME-SECONDS
  resume_margin = 11,      // out of shoreline proximity, but not by SHORELINE-RESUME-MARGIN
  elevation = 12,          // the current satellite below MIN-ELEVATION, or back above it with the margin
};

enum class outcome : std::uint8_t {
  pending = 0,  // a handoff waiting to run
  done = 1,
  failed = 2,
  dropped = 3,  // a handoff whose area was no longer usable when it ran
};

struct candidate_note {
  std::uint32_t area = 0;
  std::uint32_t bound = 0;
  bool usable = false;
  bool chosen = false;
  std::string note;  // why it was refused or passed over; empty for the chosen one
  friend bool operator==(const candidate_note&, const candidate_note&) = default;
};

// Where the antenna looks for a candidate's satellite, in millionths of a
// degree; unknown for an area the table lacks.
struct candidate_look {
  bool known = false;
  std::int32_t azimuth = 0;           // from true north
  std::int32_t relative_azimuth = 0;  // from the vessel's heading
  std::int32_t elevation = 0;
  friend bool operator==(const candidate_look&, const candidate_look&) = default;
};

// The antenna state value of a vessel never polled, as the tracking log has it.
constexpr std::uint8_t unknown_acu_state = 127;

struct decision_record {
  std::uint32_t sequence = 0;  // counts the engine's decisions since it started
  std::uint32_t time = 0;      // seconds since 1970-01-01 UTC
  decision_kind kind = decision_kind::handoff;
  rule fired = rule::first_area;
  outcome result = outcome::done;
  std::string result_text;  // a failure's text; empty otherwise
  std::uint32_t from_area = 0, from_bound = 0;
  std::uint32_t to_area = 0, to_bound = 0;
  bool transmit = false;                     // the transmit flag after the decision
  std::int32_t longitude = 0, latitude = 0;  // millionths of a degree
  std::uint8_t acu_state = unknown_acu_state;
  std::int32_t disposition = 0;  // 0 undetermined, 1 allowed, 2 coordinated area, 3 near shore
  std::uint32_t coordinated_area = 0;
  std::uint32_t decision_us = 0;           // time spent deciding
  std::uint32_t action_ms = 0;             // time spent carrying it out (programming, pointing)
  std::string detail;                      // what else the rule looked at, in words
  std::vector<candidate_note> candidates;  // in the order the rule ranked them
  std::uint16_t candidates_left_out = 0;   // beyond the ones kept
  std::vector<candidate_look> looks;       // one per candidate, in their order; empty when not looked at
  friend bool operator==(const decision_record&, const decision_record&) = default;
};

// What one record may hold, so that any record fits one reply datagram: at
// most this many candidates, notes and texts of at most these lengths.
constexpr std::size_t kept_candidates = 8;
constexpr std::size_t longest_note = 80;
constexpr std::size_t longest_text = 160;

// record with its texts cut to the lengths above.
decision_record clipped(decision_record record);

void write_decision(io::packet::output_stream& out, const decision_record& record);
// io::underflow when the bytes end early; a kind, rule or outcome outside
// the lists fails with "unknown decision record".
decision_record read_decision(io::packet::input_stream& in);

const char* kind_name(decision_kind kind);  // "handoff", "bound-transition", ...
const char* rule_name(rule fired);          // "left-coverage", ...
const char* rule_text(rule fired);          // the rule in a sentence
const char* outcome_name(outcome result);   // "pending", "done", ...
const char* acu_state_name(std::uint8_t state);
const char* disposition_name(std::int32_t disposition);
// " (az 201.3, rel 111.3, el 28.4)"; empty when unknown.
std::string look_text(const candidate_look& look);

// Wall-clock seconds as "2026-12-14 14:11:19 UTC".
std::string utc(std::uint32_t seconds);
// Millionths of a degree as "-12.250000".
std::string degrees(std::int32_t millionths);
// As a seaman reads a position: "38.500000 N  12.250000 W".
std::string position_text(std::int32_t latitude, std::int32_t longitude);
// A JSON string literal of text, quotes, backslashes and control characters
// escaped.
std::string json_string(const std::string& text);

// For people: a few lines, the first naming the decision.
std::string format_text(const decision_record& record);
// For scripts: one JSON object on one line.
std::string format_json(const decision_record& record);

}  // namespace kvnd::trace
