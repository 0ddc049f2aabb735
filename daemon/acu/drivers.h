#pragma once
// The ACU drivers the daemon knows, each under its ACU-TYPE keyword.

#include <span>
#include <string_view>

#include "daemon/acu/device.h"

namespace kvnd::acu {

struct driver_entry {
  std::string_view keyword;  // lower case
  device_ptr (*make)();
};

std::span<const driver_entry> known_drivers();

}  // namespace kvnd::acu
