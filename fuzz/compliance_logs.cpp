// The unit's two logs as tarvcfg's compliance export decodes them (the
// files the file transfer brings: a record count, then the records) and
// what it makes of them: the report of a period, its comma-separated table
// and its KML map, and the download's CSV line of every record. A log that
// ends before its records fails the download with io::underflow. A report
// keeps to its period ("--from" is never after "--to"), its rows in time
// order and its stretches each from its beginning to its end.
//
// Input: the event log file and the tracking log file as parts (16-bit
// length, bytes), then the period's two ends (32-bit each).

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/io/error.h"
#include "editor/transfer/compliance.h"
#include "editor/transfer/log_csv.h"
#include "editor/transfer/log_records.h"
#include "fuzz/support/input.h"

namespace {

// Both logs as the download decodes them; false when one ends early.
bool decode(fuzz::bytes_view event_file, fuzz::bytes_view tracking_file, std::vector<editor::event_record>& events,
            std::vector<editor::tracking_record>& tracking) {
  try {
    editor::read_log_file(event_file, [&](io::packet::input_stream& in) {
      events.push_back(editor::read_event_record(in));
      editor::event_csv_line(events.back());
    });
    editor::read_log_file(tracking_file, [&](io::packet::input_stream& in) {
      tracking.push_back(editor::read_tracking_record(in));
      editor::tracking_csv_line(tracking.back());
    });
  } catch (const io::underflow&) {
    return false;
  }
  return true;
}

void check(const editor::compliance_report& report) {
  const auto within = [&](std::uint32_t t) { return t >= report.from && t <= report.to; };
  for (std::size_t i = 0; i < report.rows.size(); ++i) {
    if (!within(report.rows[i].time)) __builtin_trap();
    if (i > 0 && report.rows[i].time < report.rows[i - 1].time) __builtin_trap();
  }
  for (const auto& s : report.inhibited) {
    if (!within(s.begin) || !within(s.end) || s.begin > s.end) __builtin_trap();
  }
  for (const auto& g : report.gaps) {
    if (!within(g.begin) || !within(g.end) || g.begin > g.end) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file csv("compliance.csv");
  static fuzz::memory_file kml("compliance.kml");
  fuzz::bytes_view input(data, size);
  const fuzz::bytes_view event_file = fuzz::take_part(input);
  const fuzz::bytes_view tracking_file = fuzz::take_part(input);
  std::uint32_t from = fuzz::take_u32(input);
  std::uint32_t to = fuzz::take_u32(input);
  if (from > to) std::swap(from, to);

  std::vector<editor::event_record> events;
  std::vector<editor::tracking_record> tracking;
  if (!decode(event_file, tracking_file, events, tracking)) return 0;
  const editor::compliance_report report = editor::build_compliance(events, tracking, from, to);
  check(report);
  editor::write_compliance_csv(report, csv.path());
  editor::write_compliance_kml(report, kml.path());
  return 0;
}
