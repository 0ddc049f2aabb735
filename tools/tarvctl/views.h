#pragma once
// The engine's status and its tracking records as tarvctl shows them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ahead/ahead_report.h"
#include "common/geo/geography_status.h"
#include "common/io/input_stream.h"

namespace tarvctl {

struct status {
  bool transmit = false;
  std::uint32_t area = 0;
  std::uint32_t bound = 0;
  std::string area_text;
  std::string reason;  // empty while transmission is allowed
  bool near_shore = false;
  std::int32_t longitude = 0, latitude = 0, heading = 0;
  bool automatic = false;
  bool stealth = false;
  std::uint32_t last_poll = 0;
  std::uint32_t seconds_running = 0;
  std::uint32_t coordinated_area = 0;
  // The shoreline database and the rules of resuming transmission; nothing
  // from a unit that does not tell them.
  std::optional<kvnd::geo::geography_status> geography;
  // Where the antenna looks and what comes next; nothing from a unit that
  // does not tell.
  std::optional<kvnd::ahead::report> ahead;
  // The command endpoint's refusals since the unit started, one counter per
  // reason in the order of kvnd::multicommand::rejection; nothing from a
  // unit that does not tell.
  std::optional<std::vector<std::uint64_t>> rejections;
};

// From the status text (0xEC) and status report (0xED) results.
status parse_status(io::packet::input_stream text, io::packet::input_stream report);
std::string format(const status& s);
std::string format_json(const status& s);

struct track_record {
  std::uint8_t flags = 0;
  std::uint8_t modem_model = 0;
  std::uint32_t time = 0;
  std::int32_t longitude = 0, latitude = 0, heading = 0;
  std::int32_t satellite = 0;
  bool transmit = false;
  std::uint32_t acu_state = 0;
  std::vector<std::uint8_t> modem_status;
};

// The records of a read-tracking-records result.
std::vector<track_record> parse_track(io::packet::input_stream& result, bool backwards);
std::string format(const track_record& r);
std::string format_json(const track_record& r);

}  // namespace tarvctl
