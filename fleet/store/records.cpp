/*
 * Converts the enumerations of the records to and from their text names. Parsing treats bad input
 * differently: an unknown link gives nothing, an unknown job state throws.
 */
#include "fleet/store/records.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fleet {

const char* link_name(link_kind link) { return link == link_kind::wan ? "wan" : "lan"; }

std::optional<link_kind> parse_link(const std::string& text) {
  std::string lower = text;
  // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "lan") return link_kind::lan;
  if (lower == "wan") return link_kind::wan;
  return std::nullopt;
}

const char* severity_name(alarm_severity s) {
  switch (s) {
    case alarm_severity::critical:
      return "Critical";
    case alarm_severity::major:
      return "Major";
    case alarm_severity::minor:
      return "Minor";
    case alarm_severity::warning:
      return "Warning";
  }
  // Reached only by a number outside the enumerators, such as one cast from an integer.
  return "Major";
}

const char* job_state_name(unit_job_state s) {
  switch (s) {
    case unit_job_state::queued:
      return "queued";
    case unit_job_state::sending:
      return "sending";
    case unit_job_state::done:
      return "done";
    case unit_job_state::failed:
      return "failed";
  }
  return "queued";
}

unit_job_state parse_job_state(const std::string& text) {
  // Compares with job_state_name, so the names stay in one place and case matters: "Done" throws.
  // A new state must be added to this list too.
  for (const auto s : {unit_job_state::queued, unit_job_state::sending, unit_job_state::done, unit_job_state::failed}) {
    if (text == job_state_name(s)) return s;
  }
  throw std::runtime_error("unknown job state \"" + text + "\"");
}

}  // namespace fleet
