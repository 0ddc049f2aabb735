#include "fleet/alarms/alarm_rules.h"

#include "common/status/status_report.h"

namespace fleet::alarms {

namespace {

// The status texts of the unit (its handoff engine's) and what they weigh.
alarm_severity inhibit_severity(const std::string& reason) {
  if (reason == "coordinated area" || reason == "near shoreline") return alarm_severity::warning;
  if (reason == "acu searching") return alarm_severity::minor;
  return alarm_severity::major;
}

}  // namespace

std::vector<condition> conditions(const unit_view& unit) {
  const unit_state& s = unit.state;
  if (s.misses >= unit.silent_after) {
    return {{silent, "", alarm_severity::major, "no answer to " + std::to_string(s.misses) + " polls in a row"}};
  }
  std::vector<condition> found;
  if (!s.polled) return found;  // nothing known yet
  if (!s.transmit) {
    if (s.reason == "acu blockage") {
      found.push_back({blockage, "", alarm_severity::minor, "the antenna is blocked: transmission inhibited"});
    } else {
      const std::string reason = s.reason.empty() ? "no reason given" : s.reason;
      found.push_back({transmit_inhibited, reason, inhibit_severity(s.reason), "transmission inhibited: " + reason});
    }
  }
  // A failed handoff matters until the unit transmits on the area it was
  // handing off to (it may get there by its next handoff, or have got
  // there all the same, as when only the antenna's answer was late).
  if (s.handoff_outcome == "failed" && !(s.transmit && s.area == s.handoff_area)) {
    found.push_back({handoff_failed, "", alarm_severity::major,
                     "handoff failed" + (s.handoff_text.empty() ? std::string() : ": " + s.handoff_text)});
  }
  if (s.area_text == kvnd::status::no_area_text || s.area == 0) {
    found.push_back(
        {no_usable_beam, "", alarm_severity::major, "no usable beam: the unit has no current service area"});
  }
  if (unit.group_config &&
      (s.config_state != "known" || unit.unit_config.empty() || unit.unit_config != *unit.group_config)) {
    const std::string why = s.config_state == "changed" ? " (changed by another tool)"
                            : unit.unit_config.empty()  ? " (not known)"
                                                        : "";
    found.push_back(
        {config_differs, "", alarm_severity::minor, "configuration differs from group " + unit.group + "'s" + why});
  }
  return found;
}

std::vector<condition> event_conditions(std::span<const editor::event_record> events) {
  std::vector<condition> found;
  for (const auto& e : events) {
    if (e.severity > 1) continue;
    found.push_back({event, std::to_string(e.time) + ":" + e.text,
                     e.severity == 0 ? alarm_severity::critical : alarm_severity::major, e.text});
  }
  return found;
}

bool urgent(std::span<const alarm_record> open) {
  for (const auto& a : open) {
    if (a.kind != silent && a.kind != event && !a.cleared &&
        static_cast<int>(a.severity) <= static_cast<int>(alarm_severity::major)) {
      return true;
    }
  }
  return false;
}

}  // namespace fleet::alarms
