#pragma once

#include <string>

#include "common/net/address.h"

namespace kvnd {

// The hardware address of the named network interface; posix::error when the
// system does not know it.
net::ethernet hardware_address_of(const std::string& interface);

}  // namespace kvnd
