#pragma once
// The fleet's operations as functions of the store: each takes a request
// as plain values and returns a value that the command line prints and that
// serialises to JSON (core_json.h), so that a web front's handlers are one
// call each. Nothing here prints or asks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/lint/configuration_lint.h"
#include "fleet/batch/batch_options.h"
#include "fleet/store/store.h"

namespace fleet::core {

// --- inventory ----------------------------------------------------------------

// A unit's name is also a file name (fetch, compliance): letters, digits,
// ".", "_" and "-", starting with a letter or digit, at most 64.
bool valid_unit_name(const std::string& name);

// Checks the entry (name, address, link) and adds it; std::invalid_argument
// names what is wrong.
unit_entry add_unit(store& s, unit_entry unit, std::int64_t now);

struct import_result {
  std::size_t added = 0;
  std::size_t updated = 0;
  std::vector<std::string> refused;  // "line 4: ..."
};
// A CSV file with the header "name,vessel,group,address,link" (and
// optionally "interval"); a unit already in the inventory by name is
// updated. Fails with a local file error when it cannot be read.
import_result import_units(store& s, const std::string& path, std::int64_t now);

struct scan_result {
  struct found {
    std::string hardware, address, version, name;
    bool added = false;  // else it was in the inventory already
  };
  std::vector<found> units;
};
// Broadcasts the LAN discovery query on every adapter, listens `wait_ms`
// for the replies and adds the units it did not know (named
// "unit-" and their hardware address), in `group` on a LAN link.
scan_result scan(store& s, int wait_ms, const std::string& group, std::int64_t now);

// --- status -------------------------------------------------------------------

// How a unit is at a glance: transmitting (green), inhibited or blocked
// (amber), in alarm (red: an alarm of severity Major or worse about its state
// now), silent (grey); unknown until it was polled.
enum class unit_condition { transmitting, inhibited, alarm, silent, unknown };
const char* condition_name(unit_condition c);

struct unit_summary {
  unit_entry unit;
  unit_state state;                  // as saved by the collector; unit_id 0 when never polled
  std::vector<alarm_record> alarms;  // open ones
  unit_condition condition = unit_condition::unknown;
};

struct fleet_status {
  std::int64_t now = 0;
  std::vector<unit_summary> units;
  std::map<std::string, int> counts;  // by condition name
};

fleet_status status(store& s, const unit_filter& filter, std::int64_t now);

struct alarm_view {
  alarm_record alarm;
  std::string unit;
};
std::vector<alarm_view> alarms(store& s, bool open_only, const std::optional<std::string>& unit);

struct acknowledge_result {
  bool acknowledged = false;  // false: no such alarm, or acknowledged already
  bool cleared = false;       // an event's alarm ends with its acknowledgement
};
acknowledge_result acknowledge(store& s, std::int64_t alarm_id, const std::string& by, std::int64_t now);

struct event_view {
  event_row event;
  std::string unit;
};
struct event_request {
  std::optional<std::string> unit;
  std::optional<std::int64_t> since, until;
  int worst_severity = 4;
  std::size_t count = 50;
};
std::vector<event_view> events(store& s, const event_request& request);

struct unit_detail {
  unit_summary summary;
  std::vector<event_row> events;               // newest first
  std::vector<decision_row> decisions;         // newest first
  std::vector<editor::tracking_record> track;  // the last day, oldest first
};
// Fails with std::invalid_argument when there is no such unit.
unit_detail unit_details(store& s, const std::string& name, std::int64_t now);

// --- batches ------------------------------------------------------------------

struct target {
  std::optional<std::string> group;
  std::vector<std::string> units;
};
// The units the target names; std::invalid_argument for a name not in the
// inventory or an empty selection.
std::vector<unit_entry> select_units(store& s, const target& which);

struct push_request {
  target which;
  std::string document;  // a document or a directory of unit files
  batch_options options;
  editor::lint::settings checks;
  bool ignore_findings = false;
  // The caller runs the batch itself (batch_runner::run_batch), holding it
  // with heartbeats; otherwise the service runs it.
  bool run_here = false;
};
struct push_created {
  std::optional<std::int64_t> batch_id;  // none when the checks found something
  std::vector<editor::lint::finding> findings;
  std::size_t units = 0;
  std::size_t files = 0;
};
// Checks the configuration first (as tarvcfg lint does); with findings and
// not ignoring them no batch is made. Otherwise the batch holds the files,
// a queued job per unit, and the configuration becomes its group's.
push_created create_push(store& s, const push_request& request, std::int64_t now);

struct fetch_request {
  target which;
  std::string directory;
  batch_options options;
  bool run_here = false;
};
std::int64_t create_fetch(store& s, const fetch_request& request, std::int64_t now);

struct job_view {
  unit_job job;
  std::string unit;
};
struct batch_report {
  batch_record batch;
  std::vector<job_view> jobs;
  std::map<std::string, int> counts;  // by state name
  int waiting = 0;                    // queued units that ran out of attempts
};
// Fails with std::invalid_argument when there is no such batch.
batch_report report(store& s, std::int64_t batch_id);
std::vector<batch_record> batches(store& s, std::size_t limit);

// --- compliance ---------------------------------------------------------------

struct compliance_file {
  std::string unit, vessel, csv, kml;
  std::size_t positions = 0, inhibited = 0, gaps = 0;
};
// Per unit, DIR/<unit>.csv and .kml as tarvcfg compliance writes them, from
// the history in the store.
std::vector<compliance_file> export_compliance(store& s, const target& which, std::int64_t from, std::int64_t to,
                                               const std::string& directory);

}  // namespace fleet::core
