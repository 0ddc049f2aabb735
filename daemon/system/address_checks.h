#pragma once
// What the unit takes as its own network identity. An address or mask that
// no interface can carry would leave the unit without its command port, so
// each is checked before it is taken, wherever it comes from (commands, the
// discovery message, parameter files).

#include "common/net/address.h"

namespace kvnd {

// A runtime error naming what is wrong when address with mask cannot be the
// unit's own: a mask whose ones are not contiguous, no address, the limited
// broadcast, a multicast address, or the network or broadcast address of
// its own subnet (masks of 31 and 32 bits have neither).
void check_own_address(net::ipv4 address, net::ipv4 mask);

}  // namespace kvnd
