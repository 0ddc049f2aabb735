#pragma once
// The results of the unit's reading commands as the fleet uses them: pages
// of the event log (229) and the tracking log (225), the newest decisions
// (0x8100), the service area table (0xCE) and an area's bounds (0xD1). Each
// reader takes the result after its status byte (frame.h after_status).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/status/service_area_record.h"
#include "common/trace/decision_record.h"
#include "editor/transfer/log_records.h"
#include "fleet/protocol/frame.h"

namespace fleet::protocol {

// A page of a log read: the records in the order the unit sent them, and
// the log's record count when the read went backwards (a negative count).
template <class Record>
struct log_page {
  std::vector<Record> records;
  std::optional<std::uint32_t> total;
};

using event_page = log_page<editor::event_record>;
using tracking_page = log_page<editor::tracking_record>;

// start: age index (negative from the newest, -1 the newest); count:
// positive forwards, negative backwards (newest first).
command read_log_command(std::uint16_t code, std::int32_t start, std::int32_t count);
event_page read_event_page(io::packet::input_stream in, bool backwards);
tracking_page read_tracking_page(io::packet::input_stream in, bool backwards);

struct decision_page {
  std::uint32_t held = 0;
  std::vector<kvnd::trace::decision_record> records;  // newest first
};
command read_decisions_command(std::uint32_t skip, std::uint32_t wanted);
decision_page read_decision_page(io::packet::input_stream in);

// One row of the unit's service area table.
using area_record = kvnd::status::service_area_record;

struct area_page {
  std::uint32_t total = 0;
  std::vector<area_record> records;
};
command list_areas_command(std::uint32_t skip, std::uint32_t most);
area_page read_area_page(io::packet::input_stream in);

struct bound_name {
  std::uint32_t id = 0;
  std::string name;
  friend bool operator==(const bound_name&, const bound_name&) = default;
};
command list_bounds_command(std::uint32_t area);
std::vector<bound_name> read_bound_names(io::packet::input_stream in);

}  // namespace fleet::protocol
