#pragma once
// Sending a discovery datagram to every unit on every adapter's segment.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/net/address.h"
#include "setip/core/debug_output.h"

namespace setip {

// For each address in turn: a socket with broadcast and address reuse
// allowed, bound to that address at port 32896, sends the datagram to
// 255.255.255.255 port 32896 and is closed, so the datagram leaves through
// the adapter that has the address. A failure goes to the debug output and
// the next address is tried. Returns on how many adapters it went out.
std::size_t broadcast(std::span<const std::uint8_t> datagram, const std::vector<net::ipv4>& from,
                      const debug_output& debug);

}  // namespace setip
