#pragma once
// The engine's state as the console reads it: the status line (command 236)
// and the full status (237 status report, 230 and 233 poll statistics),
// and the texts the unit status page shows for them.

#include <cstdint>
#include <string>

#include "common/io/input_stream.h"

namespace kvnd {

class request;

struct status_line {
  bool transmit = false;
  std::uint32_t area = 0;
  std::uint32_t bound = 0;
  std::string area_text;
  std::string status_text;
  bool near_shore = false;
};

struct status_report {
  std::int32_t longitude = 0, latitude = 0, heading = 0;
  std::uint32_t tick_delay = 0, tracking_period = 0;
  bool transmit = false, automatic = false, stealth = false;
  std::uint32_t last_poll = 0;
  std::uint32_t seconds_running = 0;
  std::uint32_t skm_address = 0, skm_value = 0;
  std::uint32_t coordinated_area = 0;
  bool coordinated_transmit = false;
  double shoreline_km = 0;
  bool near_shore = false;
};

struct poll_statistics {
  std::uint32_t polls = 0, errors = 0;
  std::string error_text;
};

struct full_status {
  status_report report;
  poll_statistics acu, modem;
};

status_line read_status_line(io::packet::input_stream in);
status_report read_status_report(io::packet::input_stream in);
poll_statistics read_poll_statistics(io::packet::input_stream in);

// Command 236 and commands 237, 230 and 233 in one request.
status_line fetch_status_line();
full_status fetch_full_status();

// The unit status page's values.
std::string transmit_text(bool allowed);  // "Enabled" / "Disabled"
std::string position_text(std::int32_t longitude, std::int32_t latitude);
std::string last_position_text(const status_report& r);
std::string heading_text(std::int32_t heading);
std::string utc_text(std::uint32_t seconds);  // "%x %X"
std::string poll_text(const poll_statistics& s);
std::string up_time_text(std::uint32_t seconds);
std::string managing_skm_text(std::uint32_t address, std::uint32_t version);

}  // namespace kvnd
