#pragma once
// The handoff engine's two status results as a client reads them: the
// status report (0xED) and the status text (0xEC), each after its status
// byte. Integers big-endian; the shoreline distance an IEEE 754 double,
// least significant byte first.

#include <cstdint>
#include <string>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/net/address.h"

namespace kvnd::status {

struct status_report {
  std::int32_t longitude = 0;  // millionths of a degree, from the last antenna status
  std::int32_t latitude = 0;
  std::int32_t heading = 0;
  std::uint32_t tick_delay_ms = 0;
  std::uint32_t tracking_period_min = 0;
  bool transmit = false;
  bool automatic = false;
  bool stealth = false;
  std::uint32_t last_poll = 0;  // wall-clock seconds of the engine's last poll
  std::uint32_t seconds_running = 0;
  net::ipv4 management_address;
  std::uint32_t management_value = 0;
  std::uint32_t coordinated_area = 0;
  bool coordinated_area_transmit = false;
  double shoreline_km = 0;
  bool near_shore = false;

  friend bool operator==(const status_report&, const status_report&) = default;
};

struct status_text {
  bool transmit = false;
  std::uint32_t area = 0;
  std::uint32_t bound = 0;
  // "Atlantic West(Western Approaches)"; "none" when the current area is
  // not in the table.
  std::string area_text;
  // Why transmission is inhibited ("acu blockage", "coordinated area", ...);
  // empty while it is allowed.
  std::string reason;
  bool near_shore = false;

  friend bool operator==(const status_text&, const status_text&) = default;
};

// Each reads the result after its status byte; io::underflow when it ends
// early.
status_report read_status_report(io::packet::input_stream& in);
status_text read_status_text(io::packet::input_stream& in);

// The same results as the unit writes them, status byte first (for
// simulated units).
void write_status_report(io::packet::output_stream& out, const status_report& r);
void write_status_text(io::packet::output_stream& out, const status_text& t);

// The area text of a unit whose current area is not in its table.
constexpr const char* no_area_text = "none";

}  // namespace kvnd::status
