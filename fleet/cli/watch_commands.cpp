// status, unit, alarms, ack, events.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "common/trace/decision_record.h"
#include "fleet/cli/commands.h"
#include "fleet/core/core_json.h"

namespace fleet::cli {

namespace {

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A unit that was never polled gets "-". The test is on polled, not on the coordinates, because 0,
// 0 is also what an unset position could hold.
std::string position_of(const unit_state& s) {
  if (!s.polled) return "-";
  return kvnd::trace::position_text(static_cast<std::int32_t>(s.latitude), static_cast<std::int32_t>(s.longitude));
}

// Prefers the text form of the area and falls back to its number when that text is empty, so a
// polled unit never leaves the column blank.
std::string beam_of(const unit_state& s) {
  if (!s.polled) return "-";
  return s.area_text.empty() ? std::to_string(s.area) : s.area_text;
}

std::string alarm_list(const std::vector<alarm_record>& alarms) {
  std::string out;
  // The separator depends on what is already in out, so the first kind gets no comma: two alarms
  // of kinds a and b give "a,b".
  for (const auto& a : alarms) out += (out.empty() ? "" : ",") + a.kind;
  return out.empty() ? "-" : out;
}

// Turns --severity into 0 (critical) to 4 (informational). Without the option the answer is 4, the
// end of the scale. Names match in any case and digits match as text, so "Major" and "1" both give
// 1; anything else is a usage error.
int severity_option(const options& given) {
  const auto v = given.value("severity");
  if (!v) return 4;
  static const char* const names[] = {"critical", "major", "minor", "warning", "informational"};
  std::string lower = *v;
  // The cast to unsigned char is needed because tolower is undefined for a negative char, which a
  // byte above 127 can be.
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (int i = 0; i < 5; ++i) {
    if (lower == names[i] || lower == std::to_string(i)) return i;
  }
  throw usage_error("--severity is Critical, Major, Minor, Warning, Informational or 0 to 4");
}

}  // namespace

// Zero stands for "no time" and prints as "-", which lets callers pass value_or(0) for an optional
// time. For other values, 86400 gives "1970-01-02 00:00:00". The text carries no zone, so callers
// add "UTC" or a heading where they want one.
std::string utc_text(std::int64_t seconds) {
  if (seconds == 0) return "-";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  // The pattern takes 19 characters and a terminator for a four-digit year, so 32 bytes leave
  // room.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The group and the names given both go into the filter, and core::status does the selecting and
// counting. With --json the whole result goes out as one line and the function returns before any
// table text, so standard output stays parseable.
int status_command(const context& c) {
  store s(c.store_location);
  unit_filter f;
  f.group = c.given.value("group");
  f.names = c.given.words;
  const core::fleet_status st = core::status(s, f, wall_now());
  if (c.json) {
    std::cout << nlohmann::json(st).dump() << "\n";
    return exit_done;
  }
  std::cout << st.units.size() << " units: ";
  bool first = true;
  // This list fixes the order of the summary. at() throws for a missing key, so core::status has
  // to supply a count for each of these five names, zero included.
  for (const char* name : {"transmitting", "inhibited", "alarm", "silent", "unknown"}) {
    std::cout << (first ? "" : ", ") << st.counts.at(name) << " " << name;
    first = false;
  }
  std::cout << "\n";
  std::cout << std::left << std::setw(20) << "NAME" << std::setw(13) << "STATE" << std::setw(30) << "BEAM"
            << std::setw(30) << "POSITION" << std::setw(21) << "LAST POLL"
            << "ALARMS\n";
  for (const auto& u : st.units) {
    // setw holds for the next item only, so it is repeated for each column, and it pads without
    // cutting. The beam text is therefore cut to 29 characters, which leaves at least one space in
    // its column of 30.
    std::cout << std::left << std::setw(20) << u.unit.name << std::setw(13) << core::condition_name(u.condition)
              << std::setw(30) << beam_of(u.state).substr(0, 29) << std::setw(30) << position_of(u.state)
              << std::setw(21) << utc_text(u.state.polled.value_or(0)) << alarm_list(u.alarms) << "\n";
  }
  return exit_done;
}

// Takes exactly one name. All parts of the printout come from the single unit_details result, so
// the summary, decisions, events and track are not fetched separately here.
int unit_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("unit NAME");
  store s(c.store_location);
  const core::unit_detail d = core::unit_details(s, c.given.words[0], wall_now());
  if (c.json) {
    std::cout << nlohmann::json(d).dump() << "\n";
    return exit_done;
  }
  const unit_state& st = d.summary.state;
  std::cout << d.summary.unit.name << " (" << d.summary.unit.vessel << ", group " << d.summary.unit.group << ", "
            << d.summary.unit.address << ", " << link_name(d.summary.unit.link) << ")\n"
            << "state:     " << core::condition_name(d.summary.condition) << "\n"
            << "beam:      " << beam_of(st) << "\n"
            << "transmit:  " << (st.transmit ? "allowed" : "inhibited (" + st.reason + ")") << "\n"
            << "position:  " << position_of(st) << "\n"
            << "last poll: " << utc_text(st.polled.value_or(0)) << " UTC, " << st.misses << " missed since\n"
            << "config:    " << st.config_state << "\n";
  for (const auto& a : d.summary.alarms) {
    std::cout << "alarm " << a.id << ": " << severity_name(a.severity) << " " << a.kind << ": " << a.text << "\n";
  }
  for (const auto& dec : d.decisions) {
    // With the last argument false, malformed text yields a discarded value instead of an
    // exception. is_object() is then false, and the decision is still printed, just without its
    // number of candidates.
    const auto j = nlohmann::json::parse(dec.record, nullptr, false);
    std::cout << "decision " << utc_text(dec.time) << " " << dec.kind << " " << dec.rule << " " << dec.outcome;
    if (j.is_object() && j.contains("candidates")) std::cout << " candidates " << j["candidates"].size();
    std::cout << "\n";
  }
  for (const auto& e : d.events) std::cout << "event " << utc_text(e.time) << " " << e.text << "\n";
  std::cout << d.track.size() << " positions in the last day\n";
  return exit_done;
}

int alarms_command(const context& c) {
  store s(c.store_location);
  // The second argument is true unless --all is given, and the unit option is passed on as an
  // optional, empty when no unit was named.
  const auto list = core::alarms(s, !c.given.has("all"), c.given.value("unit"));
  if (c.json) {
    std::cout << nlohmann::json(list).dump() << "\n";
    return exit_done;
  }
  std::cout << std::left << std::setw(7) << "ID" << std::setw(20) << "UNIT" << std::setw(10) << "SEVERITY"
            << std::setw(20) << "KIND" << std::setw(21) << "RAISED" << std::setw(21) << "CLEARED"
            << "TEXT\n";
  for (const auto& v : list) {
    const alarm_record& a = v.alarm;
    // An alarm without a cleared time becomes 0 here and so shows "-" in the CLEARED column. The
    // acknowledgement is appended to the text only when there is one.
    std::cout << std::left << std::setw(7) << a.id << std::setw(20) << v.unit << std::setw(10)
              << severity_name(a.severity) << std::setw(20) << a.kind << std::setw(21) << utc_text(a.raised)
              << std::setw(21) << utc_text(a.cleared.value_or(0)) << a.text
              << (a.acknowledged ? " [acknowledged by " + a.acknowledged_by + "]" : "") << "\n";
  }
  return exit_done;
}

int ack_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("ack ID");
  long long id = 0;
  try {
    // stoll throws for text that does not start with a number and for a number out of range; both
    // end up as the same usage error.
    id = std::stoll(c.given.words[0]);
  } catch (const std::exception&) {
    throw usage_error("ack wants an alarm's number, not \"" + c.given.words[0] + "\"");
  }
  const char* user = std::getenv("USER");
  // The name recorded is the first of --by, the USER variable and "operator". getenv returns null
  // when USER is unset, hence the test before a string is made from it.
  const std::string by = c.given.value("by").value_or(user != nullptr ? user : "operator");
  store s(c.store_location);
  const core::acknowledge_result r = core::acknowledge(s, id, by, wall_now());
  // The JSON result is written before the outcome is tested, so a script gets it on failure too.
  // The failure message goes to standard error and does not mix with it.
  if (c.json) std::cout << nlohmann::json(r).dump() << "\n";
  if (!r.acknowledged) {
    std::cerr << "tarv-fleet: no alarm " << id << " waiting for acknowledgement\n";
    return exit_failed;
  }
  if (!c.json) std::cout << "alarm " << id << " acknowledged by " << by << (r.cleared ? ", cleared" : "") << "\n";
  return exit_done;
}

int events_command(const context& c) {
  core::event_request r;
  r.unit = c.given.value("unit");
  // time_option is called only when the option is present; otherwise the request keeps its own
  // default for that bound.
  if (c.given.value("since")) r.since = time_option(c.given, "since");
  if (c.given.value("until")) r.until = time_option(c.given, "until");
  r.worst_severity = severity_option(c.given);
  r.count = static_cast<std::size_t>(c.given.number("count").value_or(50));
  store s(c.store_location);
  const auto list = core::events(s, r);
  if (c.json) {
    std::cout << nlohmann::json(list).dump() << "\n";
    return exit_done;
  }
  for (const auto& e : list) {
    // The conversion to JSON supplies the words for severity and category, so both must be strings
    // there; get would throw on any other type.
    const nlohmann::json j = e.event;
    std::cout << utc_text(e.event.time) << " UTC  " << std::left << std::setw(20) << e.unit << std::setw(14)
              << j["severity"].get<std::string>() << std::setw(8) << j["category"].get<std::string>() << e.event.text
              << "\n";
  }
  return exit_done;
}

}  // namespace fleet::cli
