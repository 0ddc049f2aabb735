#pragma once
// What the store keeps, as the rest of the fleet handles it. Times are
// wall-clock seconds since 1970-01-01 UTC; positions and headings
// millionths of a degree, as the unit gives them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fleet {

enum class link_kind { lan, wan };
const char* link_name(link_kind link);  // "lan", "wan"
// "lan", "wan" (any case); nothing for anything else.
std::optional<link_kind> parse_link(const std::string& text);

// One unit of the inventory.
struct unit_entry {
  std::int64_t id = 0;
  std::string name;
  std::string vessel;
  std::string group;
  std::string address;  // dotted decimal
  link_kind link = link_kind::lan;
  // Seconds between polls; 0: the collector's default.
  std::int64_t interval_s = 0;
  std::string hardware;  // "02:00:5E:10:00:02" when a scan found it
  std::int64_t added = 0;
};

// What the collector last saw of a unit.
struct unit_state {
  std::int64_t unit_id = 0;
  std::optional<std::int64_t> polled;     // the last poll it answered
  std::optional<std::int64_t> attempted;  // the last poll tried
  std::int64_t misses = 0;                // polls in a row it did not answer
  bool transmit = false;
  std::string reason;  // why transmission is inhibited, as the unit says
  std::int64_t area = 0;
  std::int64_t bound = 0;
  std::string area_text;
  std::int64_t longitude = 0;
  std::int64_t latitude = 0;
  std::int64_t heading = 0;
  bool automatic = false;
  bool stealth = false;
  bool near_shore = false;
  std::int64_t coordinated_area = 0;
  std::int64_t boot = 0;  // when the unit's daemon started
  std::string version;
  std::optional<std::int64_t> heard;  // its last registration or status message
  std::string cursors;                // where the collector is in the unit's logs
  // The newest handoff the unit decided: "done", "failed", ...
  std::string handoff_outcome;
  std::string handoff_text;
  std::int64_t handoff_time = 0;
  std::int64_t handoff_area = 0;  // the area it was handing off to
  // "unknown", "known" (what the store says is installed), "changed" (by
  // another tool: the unit's table differs from what was installed).
  std::string config_state = "unknown";
  std::string config_view;  // the digest of the unit's table as last read
  std::int64_t config_checked = 0;
};

enum class alarm_severity : int { critical = 0, major = 1, minor = 2, warning = 3 };
const char* severity_name(alarm_severity s);  // "Critical", "Major", ...

struct alarm_record {
  std::int64_t id = 0;
  std::int64_t unit_id = 0;
  std::string kind;     // "silent", "transmit-inhibited", ...
  std::string subject;  // tells two alarms of one kind apart (a reason, an event)
  alarm_severity severity = alarm_severity::major;
  std::string text;
  std::int64_t raised = 0;
  std::optional<std::int64_t> cleared;
  std::optional<std::int64_t> acknowledged;
  std::string acknowledged_by;
};

struct event_row {
  std::int64_t unit_id = 0;
  std::int64_t time = 0;
  int severity = 0;
  int category = 0;
  std::string text;
};

struct decision_row {
  std::int64_t unit_id = 0;
  std::int64_t boot = 0;
  std::int64_t sequence = 0;
  std::int64_t time = 0;
  std::string kind, rule, outcome;
  std::string record;  // the whole record as JSON
};

enum class batch_kind { push, fetch };
enum class unit_job_state { queued, sending, done, failed };
const char* job_state_name(unit_job_state s);  // "queued", "sending", "done", "failed"
unit_job_state parse_job_state(const std::string& text);

struct batch_record {
  std::int64_t id = 0;
  batch_kind kind = batch_kind::push;
  std::string group;
  std::int64_t created = 0;
  std::optional<std::int64_t> finished;
  std::string document;     // the document pushed, or the directory fetched into
  std::string options;      // JSON
  std::string config_view;  // push: the digest of the table the document makes
  // While a command line runs the batch, when it last said so; 0: the
  // service runs it.
  std::int64_t owner_seen = 0;
};

struct batch_file {
  std::string item;
  std::string digest;
  std::vector<std::uint8_t> content;
};

struct unit_job {
  std::int64_t batch_id = 0;
  std::int64_t unit_id = 0;
  unit_job_state state = unit_job_state::queued;
  std::int64_t attempts = 0;
  std::string reason;  // why it failed, or what it waits for
  std::int64_t updated = 0;
  std::int64_t next_try = 0;
  std::vector<std::string> sent;  // the items sent
  std::int64_t bytes = 0;
};

// The digest of each installed item, by name.
using item_digests = std::map<std::string, std::string>;

}  // namespace fleet
