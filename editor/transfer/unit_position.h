#pragma once
// Where the unit's vessel is: the position of the unit's last antenna
// controller status, asked with the status report (0xED) and the antenna
// poll statistics (0xE6) in one request.

#include <cstdint>
#include <optional>
#include <string>

#include "common/net/address.h"

namespace editor {

struct vessel_position {
  std::int32_t longitude = 0;  // millionths of a degree, east positive
  std::int32_t latitude = 0;
  std::int32_t heading = 0;
  // The antenna controller answers now; otherwise the position is the last
  // one it gave.
  bool current = false;

  friend bool operator==(const vessel_position&, const vessel_position&) = default;
};

// None while no antenna poll has succeeded since the unit started (it then
// knows no position). Fails as the command requests do ("A timeout occured
// processing your request!"), or with the unit's own error text.
std::optional<vessel_position> query_vessel_position(net::ipv4 unit, bool mark_type_of_service);

}  // namespace editor
