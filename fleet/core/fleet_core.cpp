/*
 * Carries out the fleet's operations on the store: inventory, status, batches and compliance
 * export. The time of an operation comes in as a parameter; nothing here reads the clock. Unit
 * names are resolved through named_unit or select_units, which throw for an unknown name. The
 * fleet status and the details of one unit share condition_of, so both judge a unit alike. A push
 * or a fetch is only recorded here as a batch with one job per unit, and report reads how far
 * those jobs have come.
 */
#include "fleet/core/fleet_core.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "editor/transfer/compliance.h"
#include "editor/transfer/transfer_file.h"
#include "fleet/batch/configuration_set.h"
#include "fleet/core/lan_discovery.h"

namespace fleet::core {

namespace {

// Both the length of the track in a unit's details and the lead taken before a compliance period.
constexpr std::int64_t day_s = 24 * 3600;

// Fields of one CSV line; a field may be quoted, with "" for a quote.
std::vector<std::string> csv_fields(const std::string& line) {
  // There is one field from the start, and each comma opens another: "a,,b" gives three fields,
  // the middle one empty.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote has to be tested before a closing one, or the first of the pair would end
      // the field. The input "a ""b""" gives a "b".
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Only a comma outside quotes gets here; one inside was added to the field above.
      fields.emplace_back();
    } else if (c != '\r') {
      // Lines are split at the newline, so a file with CRLF ends leaves a carriage return; kept,
      // it would become part of the last column's name.
      fields.back() += c;
    }
  }
  return fields;
}

// The order of the tests is the precedence: a unit with a silent alarm is silent even if its last
// saved state was transmitting, and one never polled is unknown whatever other alarms it has. The
// caller must fill in state and alarms first.
unit_condition condition_of(const unit_summary& u) {
  const auto has = [&](auto&& test) { return std::any_of(u.alarms.begin(), u.alarms.end(), test); };
  if (has([](const alarm_record& a) { return a.kind == "silent"; })) return unit_condition::silent;
  if (!u.state.polled) return unit_condition::unknown;
  // An event's alarm waits in the list for its acknowledgement; the colour
  // is the unit's state now.
  if (has([](const alarm_record& a) {
        // Severities count from the worst, so "at most major" takes in the more severe ones too.
        return a.kind != "event" && static_cast<int>(a.severity) <= static_cast<int>(alarm_severity::major);
      })) {
    return unit_condition::alarm;
  }
  return u.state.transmit ? unit_condition::transmitting : unit_condition::inhibited;
}

// One query for the whole fleet, grouped by unit, spares status a query per unit. The limit is set
// this high because an alarm cut off by it could change its unit's condition.
std::map<std::int64_t, std::vector<alarm_record>> open_alarms_by_unit(store& s) {
  alarm_query q;
  q.limit = 1'000'000;
  std::map<std::int64_t, std::vector<alarm_record>> out;
  for (auto& a : s.alarms(q)) out[a.unit_id].push_back(std::move(a));
  return out;
}

// The unit of that name; std::invalid_argument when there is none.
unit_entry named_unit(store& s, const std::string& name) {
  auto u = s.unit_named(name);
  if (!u) throw std::invalid_argument("no unit named " + name);
  return *u;
}

// Rows of the store, each with the name of its unit.
template <class View, class Row>
std::vector<View> with_unit_names(store& s, std::vector<Row> rows) {
  // Each unit is looked up once, however many rows it has.
  std::map<std::int64_t, std::string> known;
  std::vector<View> out;
  out.reserve(rows.size());
  for (Row& r : rows) {
    auto it = known.find(r.unit_id);
    if (it == known.end()) {
      const auto u = s.unit_by_id(r.unit_id);
      // A row whose unit is not found shows the unit's number instead: 17 gives "17".
      it = known.emplace(r.unit_id, u ? u->name : std::to_string(r.unit_id)).first;
    }
    // View has to be an aggregate of the row and then the name, in that order.
    out.push_back({std::move(r), it->second});
  }
  return out;
}

}  // namespace

// --- inventory ----------------------------------------------------------------

bool valid_unit_name(const std::string& name) {
  // One first character and up to 63 more make the 64. No slash can occur and no leading dot, so a
  // name with an extension added is a plain file name.
  static const std::regex allowed("[A-Za-z0-9][A-Za-z0-9._-]{0,63}");
  return std::regex_match(name, allowed);
}

unit_entry add_unit(store& s, unit_entry unit, std::int64_t now) {
  if (!valid_unit_name(unit.name)) {
    throw std::invalid_argument("\"" + unit.name +
                                "\" is not a unit name: letters, digits, \".\", \"_\" and \"-\", at most 64");
  }
  const auto address = net::ipv4::parse(unit.address);
  if (!address || address->is_any()) throw std::invalid_argument("\"" + unit.address + "\" is not an IPv4 address");
  if (unit.interval_s < 0) throw std::invalid_argument("the interval must not be negative");
  // Stored as the parser writes it, not as it was typed.
  unit.address = address->to_string();
  unit.added = now;
  // The store assigns the number; the returned copy carries it, which the caller's entry does not.
  unit.id = s.add_unit(unit);
  return unit;
}

import_result import_units(store& s, const std::string& path, std::int64_t now) {
  std::ifstream in(path);
  if (!in) throw editor::local_file_error("cannot read " + path);
  std::string line;
  if (!std::getline(in, line)) throw editor::local_file_error(path + " is empty");
  std::map<std::string, std::size_t> column;
  const auto header = csv_fields(line);
  // Columns are found by name, so they may stand in any order and unknown ones are ignored. If a
  // name occurs twice the later column counts.
  for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
  for (const char* needed : {"name", "address"}) {
    if (!column.contains(needed)) throw editor::local_file_error(path + ": no column \"" + std::string(needed) + "\"");
  }
  import_result result;
  for (std::size_t number = 2; std::getline(in, line); ++number) {
    if (line.empty() || line == "\r") continue;
    const auto fields = csv_fields(line);
    const auto field = [&](const char* name) -> std::string {
      const auto it = column.find(name);
      // A missing column and a row that is too short both read as an empty field.
      return it != column.end() && it->second < fields.size() ? fields[it->second] : std::string();
    };
    // A failure refuses this row only: its reason goes into the result, the rows before it stay in
    // the store and the next ones are still read.
    try {
      unit_entry u;
      u.name = field("name");
      u.vessel = field("vessel");
      u.group = field("group");
      u.address = field("address");
      const std::string link = field("link");
      const auto parsed = parse_link(link.empty() ? "lan" : link);
      if (!parsed) throw std::invalid_argument("\"" + link + "\" is not a link (lan or wan)");
      u.link = *parsed;
      const std::string interval = field("interval");
      u.interval_s = interval.empty() ? 0 : std::stoll(interval);
      if (auto existing = s.unit_named(u.name)) {
        const auto address = net::ipv4::parse(u.address);
        if (!address) throw std::invalid_argument("\"" + u.address + "\" is not an IPv4 address");
        // The entry is built anew from the row, which has neither the unit's number nor its
        // hardware address, so both come from the existing entry.
        u.id = existing->id;
        u.hardware = existing->hardware;
        u.address = address->to_string();
        s.update_unit(u);
        ++result.updated;
      } else {
        add_unit(s, u, now);
        ++result.added;
      }
    } catch (const std::exception& failure) {
      result.refused.push_back("line " + std::to_string(number) + ": " + failure.what());
    }
  }
  return result;
}

scan_result scan(store& s, int wait_ms, const std::string& group, std::int64_t now) {
  scan_result result;
  for (const discovered& d : discover_units(wait_ms)) {
    scan_result::found f{d.hardware, d.address, d.version, "", false};
    // Units are matched by address, not by hardware. If another device answers at a known address,
    // the entry keeps its name and group and takes the new hardware address.
    if (auto known = s.unit_at(d.address)) {
      f.name = known->name;
      if (known->hardware != d.hardware) {
        known->hardware = d.hardware;
        s.update_unit(*known);
      }
    } else {
      // Colons are not allowed in a unit name, so they are dropped: 00:1A:2B:3C:4D:5E gives
      // "unit-001a2b3c4d5e".
      std::string name = "unit-" + d.hardware;
      name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
      // The parameter is unsigned char because std::tolower is undefined for negative values.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      unit_entry u;
      u.name = name;
      u.group = group;
      u.address = d.address;
      u.hardware = d.hardware;
      u.link = link_kind::lan;
      f.name = add_unit(s, u, now).name;
      f.added = true;
    }
    result.units.push_back(std::move(f));
  }
  return result;
}

// --- status -------------------------------------------------------------------

const char* condition_name(unit_condition c) {
  switch (c) {
    case unit_condition::transmitting:
      return "transmitting";
    case unit_condition::inhibited:
      return "inhibited";
    case unit_condition::alarm:
      return "alarm";
    case unit_condition::silent:
      return "silent";
    case unit_condition::unknown:
      return "unknown";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new condition is not handled.
  return "unknown";
}

fleet_status status(store& s, const unit_filter& filter, std::int64_t now) {
  fleet_status out;
  out.now = now;
  // Each condition starts at zero, so that it is in the counts even when no unit has it.
  for (const auto c : {unit_condition::transmitting, unit_condition::inhibited, unit_condition::alarm,
                       unit_condition::silent, unit_condition::unknown}) {
    out.counts[condition_name(c)] = 0;
  }
  const auto states = s.states();
  auto alarms = open_alarms_by_unit(s);
  for (unit_entry& u : s.units(filter)) {
    unit_summary summary;
    const auto state = states.find(u.id);
    if (state != states.end()) summary.state = state->second;
    // The alarms are fetched by u.id before u is moved away, and a unit with none gets an empty
    // list. condition_of comes last, since it reads the state and the alarms set here.
    summary.alarms = std::move(alarms[u.id]);
    summary.unit = std::move(u);
    summary.condition = condition_of(summary);
    ++out.counts[condition_name(summary.condition)];
    out.units.push_back(std::move(summary));
  }
  return out;
}

std::vector<alarm_view> alarms(store& s, bool open_only, const std::optional<std::string>& unit) {
  alarm_query q;
  q.open_only = open_only;
  if (unit) q.unit_id = named_unit(s, *unit).id;
  return with_unit_names<alarm_view>(s, s.alarms(q));
}

acknowledge_result acknowledge(store& s, std::int64_t alarm_id, const std::string& by, std::int64_t now) {
  acknowledge_result r;
  // The acknowledgement and the clearing that may follow from it are committed together.
  sql::transaction t(s.db());
  r.acknowledged = s.acknowledge_alarm(alarm_id, now, by);
  if (r.acknowledged) {
    alarm_query all;
    all.open_only = true;
    for (const auto& a : s.alarms(all)) {
      // An event is over when it is reported, so acknowledging ends its alarm. Alarms of other
      // kinds stand for a state that may still last and stay open.
      if (a.id == alarm_id && a.kind == "event") {
        s.clear_alarm(alarm_id, now);
        r.cleared = true;
      }
    }
  }
  t.commit();
  return r;
}

std::vector<event_view> events(store& s, const event_request& request) {
  event_query q;
  q.since = request.since;
  q.until = request.until;
  q.worst_severity = request.worst_severity;
  q.limit = request.count;
  if (request.unit) q.unit_id = named_unit(s, *request.unit).id;
  return with_unit_names<event_view>(s, s.events(q));
}

unit_detail unit_details(store& s, const std::string& name, std::int64_t now) {
  const std::optional<unit_entry> u = named_unit(s, name);
  unit_detail d;
  d.summary.unit = *u;
  // Without a saved state the summary keeps the default one, whose unit_id 0 marks a unit never
  // polled.
  if (const auto st = s.state(u->id)) d.summary.state = *st;
  alarm_query q;
  q.unit_id = u->id;
  d.summary.alarms = s.alarms(q);
  d.summary.condition = condition_of(d.summary);
  event_query eq;
  eq.unit_id = u->id;
  eq.limit = 50;
  d.events = s.events(eq);
  d.decisions = s.decisions(u->id, 20);
  d.track = s.unit_positions(u->id, now - day_s, now);
  return d;
}

// --- batches ------------------------------------------------------------------

std::vector<unit_entry> select_units(store& s, const target& which) {
  std::vector<unit_entry> chosen;
  if (which.group) chosen = s.units(unit_filter{which.group, {}});
  for (const std::string& name : which.units) {
    unit_entry u = named_unit(s, name);
    // A unit that is both in the group and named is chosen once: a group of A and B with the names
    // B and C gives A, B, C.
    if (std::none_of(chosen.begin(), chosen.end(), [&](const unit_entry& c) { return c.id == u.id; })) {
      chosen.push_back(std::move(u));
    }
  }
  // Also the outcome for a group with no units, so a batch without jobs is not made.
  if (chosen.empty()) throw std::invalid_argument("no units chosen");
  return chosen;
}

push_created create_push(store& s, const push_request& request, std::int64_t now) {
  push_created created;
  // The units are resolved before the checks, so a wrong name fails before the configuration is
  // looked at.
  const auto units = select_units(s, request.which);
  created.findings = lint_configuration(request.document, request.checks);
  // Returning here leaves batch_id empty, which tells the caller that nothing was stored.
  if (!created.findings.empty() && !request.ignore_findings) return created;
  // Loaded before the transaction opens, so a configuration that fails to load leaves no batch
  // behind.
  const configuration_set set = load_configuration(request.document);
  batch_record b;
  b.kind = batch_kind::push;
  b.group = request.which.group.value_or("");
  b.created = now;
  // The batch may be run by the service, whose working directory can differ from the caller's; a
  // relative path would then lead elsewhere.
  b.document = std::filesystem::absolute(request.document).string();
  b.options = request.options.to_text();
  b.config_view = set.view;
  // A time here shows that the caller holds the batch and runs it; 0 leaves it to the service.
  b.owner_seen = request.run_here ? now : 0;
  std::vector<std::int64_t> ids;
  for (const auto& u : units) ids.push_back(u.id);
  // The batch and the group's new configuration are committed together, so that the group does not
  // refer to a batch that was not stored.
  sql::transaction t(s.db());
  created.batch_id = s.create_batch(b, set.files, ids);
  // A push to a whole group makes its configuration the group's: units that
  // do not have it yet differ from their group until they get it.
  if (request.which.group) s.set_group_config(*request.which.group, *created.batch_id, set.digest, now);
  t.commit();
  created.units = units.size();
  created.files = set.files.size();
  return created;
}

// Like a push, but the batch carries no files, nothing is checked and the group's configuration
// stays as it is. The document field holds the directory the fetched files are for.
std::int64_t create_fetch(store& s, const fetch_request& request, std::int64_t now) {
  const auto units = select_units(s, request.which);
  batch_record b;
  b.kind = batch_kind::fetch;
  b.group = request.which.group.value_or("");
  b.created = now;
  b.document = std::filesystem::absolute(request.directory).string();
  b.options = request.options.to_text();
  b.owner_seen = request.run_here ? now : 0;
  std::vector<std::int64_t> ids;
  for (const auto& u : units) ids.push_back(u.id);
  return s.create_batch(b, {}, ids);
}

batch_report report(store& s, std::int64_t batch_id) {
  const auto b = s.batch(batch_id);
  if (!b) throw std::invalid_argument("no batch " + std::to_string(batch_id));
  batch_report r;
  r.batch = *b;
  const batch_options options = batch_options::from_text(b->options);
  // Set to zero first, so that a state no job is in still appears in the report.
  for (const char* state : {"queued", "sending", "done", "failed"}) r.counts[state] = 0;
  r.jobs = with_unit_names<job_view>(s, s.batch_units(batch_id));
  for (const auto& v : r.jobs) {
    ++r.counts[job_state_name(v.job.state)];
    // Such a job is counted under "queued" as well: with 3 attempts allowed, a queued job that has
    // made 3 adds one to both numbers.
    if (v.job.state == unit_job_state::queued && v.job.attempts >= options.attempts) ++r.waiting;
  }
  return r;
}

std::vector<batch_record> batches(store& s, std::size_t limit) { return s.batches(limit); }

// --- compliance ---------------------------------------------------------------

std::vector<compliance_file> export_compliance(store& s, const target& which, std::int64_t from, std::int64_t to,
                                               const std::string& directory) {
  // Equal times pass, as a period of no length.
  if (to < from) throw std::invalid_argument("the period ends before it starts");
  std::filesystem::create_directories(directory);
  std::vector<compliance_file> out;
  for (const unit_entry& u : select_units(s, which)) {
    // Events before the period set the state it starts in; a position before
    // it tells whether it starts without one.
    const auto events = s.unit_events(u.id, 0, to);
    const auto track = s.unit_positions(u.id, from - day_s, to);
    // The period goes on in unsigned 32-bit seconds, so both ends must lie between 0 and
    // 4294967295. The events and positions from before it are passed along too.
    const editor::compliance_report r =
        editor::build_compliance(events, track, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
    compliance_file f;
    f.unit = u.name;
    f.vessel = u.vessel;
    // The extension is added to the name as text, so a dot in the name stays: "v1.2" gives
    // "v1.2.csv".
    f.csv = (std::filesystem::path(directory) / (u.name + ".csv")).string();
    f.kml = (std::filesystem::path(directory) / (u.name + ".kml")).string();
    editor::write_compliance_csv(r, f.csv);
    editor::write_compliance_kml(r, f.kml);
    // The sizes let the caller sum up the export without reading the files again.
    f.positions = r.positions.size();
    f.inhibited = r.inhibited.size();
    f.gaps = r.gaps.size();
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace fleet::core
