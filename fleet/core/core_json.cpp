/*
 * Turns the store's rows and the core's results into JSON through to_json overloads, which
 * nlohmann finds by the type of the value. A composite value is built on the overload of its inner
 * record: that assignment makes the object, and the outer keys are then added to it. The
 * assignment has to come first, because it replaces whatever j held. Small helpers turn millionths
 * into degrees and an empty optional into null.
 */
#include "fleet/core/core_json.h"

#include "common/trace/decision_record.h"
#include "editor/lint/configuration_lint.h"

namespace fleet {

namespace {

using nlohmann::json;

// 10500000 gives 10.5.
double degrees(std::int64_t millionths) { return static_cast<double>(millionths) / 1e6; }

// Both branches are made json so that the conditional has one type.
template <class T>
json maybe(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

// nlohmann does not call this by itself, so unit_detail converts its track record by record.
// Longitude and latitude are written even when position_valid is false; a reader has to look at
// the flag. A satellite position of 0x80000000, the smallest 32-bit value, becomes null, as it
// would otherwise read as -2147.483648 degrees. Only the low byte of acu_state is named.
json track_json(const editor::tracking_record& t) {
  return {{"time", t.time},
          {"position_valid", t.position_valid()},
          {"longitude", degrees(t.longitude)},
          {"latitude", degrees(t.latitude)},
          {"heading", degrees(t.heading)},
          {"satellite", t.satellite_position == static_cast<std::int32_t>(0x80000000)
                            ? json(nullptr)
                            : json(degrees(t.satellite_position))},
          {"transmit", t.tx_allowed},
          {"acu_state", kvnd::trace::acu_state_name(static_cast<std::uint8_t>(t.acu_state & 0xFF))}};
}

}  // namespace

void to_json(json& j, const unit_entry& u) {
  j = {{"id", u.id},
       {"name", u.name},
       {"vessel", u.vessel},
       {"group", u.group},
       {"address", u.address},
       {"link", link_name(u.link)},
       {"interval", u.interval_s},
       {"hardware", u.hardware},
       {"added", u.added}};
}

// Some keys differ from their fields: "started" is boot and "configuration" is config_state. The
// three handoff fields go into an object of their own.
void to_json(json& j, const unit_state& s) {
  j = {{"polled", maybe(s.polled)},
       {"attempted", maybe(s.attempted)},
       {"misses", s.misses},
       {"transmit", s.transmit},
       {"reason", s.reason},
       {"area", s.area},
       {"bound", s.bound},
       {"area_text", s.area_text},
       {"longitude", degrees(s.longitude)},
       {"latitude", degrees(s.latitude)},
       {"heading", degrees(s.heading)},
       {"automatic", s.automatic},
       {"stealth", s.stealth},
       {"near_shore", s.near_shore},
       {"coordinated_area", s.coordinated_area},
       {"started", s.boot},
       {"heard", maybe(s.heard)},
       {"handoff", {{"outcome", s.handoff_outcome}, {"text", s.handoff_text}, {"time", s.handoff_time}}},
       {"configuration", s.config_state}};
}

// The name of who acknowledged is null until there is an acknowledgement, so that a reader does
// not take an empty name for one.
void to_json(json& j, const alarm_record& a) {
  j = {{"id", a.id},
       {"kind", a.kind},
       {"severity", severity_name(a.severity)},
       {"text", a.text},
       {"raised", a.raised},
       {"cleared", maybe(a.cleared)},
       {"acknowledged", maybe(a.acknowledged)},
       {"acknowledged_by", a.acknowledged ? json(a.acknowledged_by) : json(nullptr)}};
}

void to_json(json& j, const event_row& e) {
  // The number in the row is the index into these tables, so their order must stay as it is:
  // severity 0 is "Critical", category 2 is "ACU".
  static const char* const severities[] = {"Critical", "Major", "Minor", "Warning", "Informational"};
  static const char* const categories[] = {"System", "Map", "ACU", "Modem", "Config"};
  // A number outside the table takes a fallback instead of reading past its end: severity 7 gives
  // "Informational", category -1 gives "System".
  j = {{"time", e.time},
       {"severity", e.severity >= 0 && e.severity <= 4 ? severities[e.severity] : "Informational"},
       {"category", e.category >= 0 && e.category <= 4 ? categories[e.category] : "System"},
       {"text", e.text}};
}

void to_json(json& j, const decision_row& d) {
  // With exceptions off, text that does not parse gives a discarded value. The object is then made
  // from the row's own columns, so one bad record does not fail the whole answer.
  j = json::parse(d.record, nullptr, false);
  if (j.is_discarded()) j = {{"kind", d.kind}, {"rule", d.rule}, {"outcome", d.outcome}, {"time", d.time}};
}

// The same field holds the source of a push and the destination of a fetch, so its key depends on
// the kind.
void to_json(json& j, const batch_record& b) {
  j = {{"id", b.id},
       {"kind", b.kind == batch_kind::push ? "push" : "fetch"},
       {"group", b.group},
       {"created", b.created},
       {"finished", maybe(b.finished)},
       {b.kind == batch_kind::push ? "document" : "directory", b.document}};
}

void to_json(json& j, const unit_job& job) {
  j = {{"state", job_state_name(job.state)},
       {"attempts", job.attempts},
       {"reason", job.reason},
       {"updated", job.updated},
       {"sent", job.sent},
       {"bytes", job.bytes}};
}

namespace core {

void to_json(json& j, const unit_summary& u) {
  j = u.unit;
  j["condition"] = condition_name(u.condition);
  // A state with unit_id 0 was not filled from the store; null keeps its default values from
  // passing for readings.
  j["state"] = u.state.unit_id != 0 ? json(u.state) : json(nullptr);
  j["alarms"] = u.alarms;
}

void to_json(json& j, const fleet_status& s) { j = {{"now", s.now}, {"counts", s.counts}, {"units", s.units}}; }

void to_json(json& j, const alarm_view& a) {
  j = a.alarm;
  j["unit"] = a.unit;
}

void to_json(json& j, const acknowledge_result& r) { j = {{"acknowledged", r.acknowledged}, {"cleared", r.cleared}}; }

void to_json(json& j, const event_view& e) {
  j = e.event;
  j["unit"] = e.unit;
}

void to_json(json& j, const unit_detail& d) {
  j = d.summary;
  j["events"] = d.events;
  j["decisions"] = d.decisions;
  // Made an array at once, so that an empty track is written as [] and not as null.
  json track = json::array();
  for (const auto& t : d.track) track.push_back(track_json(t));
  j["track"] = track;
}

void to_json(json& j, const import_result& r) {
  j = {{"added", r.added}, {"updated", r.updated}, {"refused", r.refused}};
}

void to_json(json& j, const scan_result& r) {
  j = json::array();
  for (const auto& f : r.units) {
    j.push_back({{"name", f.name},
                 {"hardware", f.hardware},
                 {"address", f.address},
                 {"version", f.version},
                 {"added", f.added}});
  }
}

void to_json(json& j, const push_created& p) {
  json findings = json::array();
  for (const auto& f : p.findings) {
    findings.push_back({{"check", editor::lint::check_name(f.what)}, {"where", f.where}, {"text", f.text}});
  }
  // The batch is null when findings stopped the push; units and files are then 0.
  j = {{"batch", maybe(p.batch_id)}, {"units", p.units}, {"files", p.files}, {"findings", findings}};
}

void to_json(json& j, const job_view& v) {
  j = v.job;
  j["unit"] = v.unit;
}

void to_json(json& j, const batch_report& r) {
  // The batch's own keys and the progress keys share one object; the jobs go under "units".
  j = r.batch;
  j["counts"] = r.counts;
  j["waiting"] = r.waiting;
  j["units"] = r.jobs;
}

void to_json(json& j, const compliance_file& f) {
  j = {{"unit", f.unit},           {"vessel", f.vessel},       {"csv", f.csv},  {"kml", f.kml},
       {"positions", f.positions}, {"inhibited", f.inhibited}, {"gaps", f.gaps}};
}

}  // namespace core
}  // namespace fleet
