#pragma once
// One poll of one unit over its command protocol. The first request asks in
// one frame for the status report (0xED), the status text (0xEC), the newest
// event (229), the newest tracking record (225) and the newest decisions
// (0x8100): for a unit where nothing happened that is the whole poll. What
// is new then comes in further requests, the event log, the tracking log and
// the decisions each in a chain of their own, and, when asked, the unit's
// service area table and bounds (config_view.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/status/status_report.h"
#include "common/trace/decision_record.h"
#include "editor/transfer/log_records.h"
#include "fleet/collector/log_reader.h"
#include "fleet/config/config_view.h"
#include "fleet/protocol/command_client.h"

namespace fleet::collector {

// What the collector carries from one poll of a unit to the next.
struct poll_memory {
  log_position events;
  log_position track;
  std::int64_t boot = 0;                // when the unit's daemon started
  std::uint32_t decision_sequence = 0;  // the newest decision read since then
  // The oldest decision that was still pending when read (the unit finishes
  // a handoff's record when the handoff ends): read again until it is not.
  std::uint32_t pending_from = 0;

  std::string to_text() const;
  // An empty or unreadable text gives a unit never polled.
  static poll_memory from_text(const std::string& text);
  friend bool operator==(const poll_memory&, const poll_memory&) = default;
};

struct poll_request {
  net::ipv4 address;
  protocol::retry_policy policy;
  poll_memory memory;
  bool read_config = false;
  // Only the configuration view: no status, logs or decisions.
  bool only_config = false;
  // Reads of each log in one poll; the rest waits for the next.
  std::uint32_t most_log_reads = 16;
  std::int64_t now = 0;  // wall-clock seconds, for the unit's start time
};

struct poll_result {
  bool answered = false;
  std::optional<kvnd::status::status_report> report;
  std::optional<kvnd::status::status_text> text;
  std::vector<editor::event_record> events;             // oldest first
  std::vector<editor::tracking_record> track;           // oldest first
  std::vector<kvnd::trace::decision_record> decisions;  // oldest first
  bool events_gap = false;
  bool track_gap = false;
  bool restarted = false;  // the unit's daemon started again since the last poll
  poll_memory memory;
  std::optional<std::string> config_view;  // its digest, when asked and read whole
  // Steps that did not complete, in words ("events: no answer").
  std::vector<std::string> notes;
};

// Starts the poll on the client; done runs on the client's thread when it
// has ended, answered or not.
void start_poll(protocol::command_client& client, poll_request request, std::function<void(poll_result)> done);

// The digest of the unit's configuration view, read alone (for a push that
// checks it). Nothing when the unit did not answer all of it.
std::optional<std::string> read_config_digest(net::ipv4 unit, protocol::retry_policy policy);

}  // namespace fleet::collector
