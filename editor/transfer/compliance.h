#pragma once
// The compliance export: for a period, where the vessel was, which
// satellite it used and whether it could transmit, from the unit's tracking
// and event logs, as a comma-separated table and a KML map. It marks every
// stretch with transmission inhibited (with what the unit gave as the
// reason) and every stretch of more than 20 minutes without a position, the
// regulators' usual bar.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/transfer/log_records.h"

namespace editor {

// Positions may be this far apart before a gap is flagged.
constexpr std::uint32_t longest_silence_s = 20 * 60;

struct transmit_stretch {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;             // the period's end when it was still inhibited then
  bool open = false;                 // still inhibited at the period's end
  std::vector<std::string> reasons;  // as the unit's events say, in order
};

struct position_gap {
  std::uint32_t begin = 0;  // the last position before, or the period's start
  std::uint32_t end = 0;    // the next position, or the period's end
};

struct compliance_row {
  enum class kind { position, event, inhibited, no_position };
  kind what = kind::position;
  std::uint32_t time = 0;
  std::optional<std::uint32_t> until;              // stretches
  std::optional<std::pair<double, double>> where;  // longitude, latitude in degrees
  std::string satellite;                           // "30.0W"; empty when not known
  std::string area;                                // "1(2) Atlantic West"; empty when not known
  bool transmit = false;
  std::string detail;
};

struct compliance_report {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::vector<compliance_row> rows;  // by time
  std::vector<transmit_stretch> inhibited;
  std::vector<position_gap> gaps;
  // Positions in the period, for the map.
  std::vector<tracking_record> positions;
};

// The report of [from, to] from whole logs, each oldest first. Events before
// the period set the state it starts in.
compliance_report build_compliance(const std::vector<event_record>& events,
                                   const std::vector<tracking_record>& tracking, std::uint32_t from, std::uint32_t to);

// Fail with "unable to open file" or "failed to write to file!".
void write_compliance_csv(const compliance_report& report, const std::string& path);
void write_compliance_kml(const compliance_report& report, const std::string& path);

// A time given by the operator, read as UTC: "2024-05-01", "2024-05-01T12:30",
// "2024-05-01 12:30:15" (a trailing "Z" allowed) or "@" and seconds since
// 1970. Nothing for anything else.
std::optional<std::uint32_t> parse_utc_time(const std::string& text);

}  // namespace editor
