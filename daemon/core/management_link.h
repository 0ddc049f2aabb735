#pragma once
// The unit's side of its link with the management system (SKM). The root
// manager holds it and hands it at construction to the managers that report
// over it (the handoff engine's status report, the status update manager),
// so that they read what it holds without looking up the root: the unit's
// own network identity, the management address set by command 19, the value
// set by command 35, and the socket the messages leave through. Main thread
// only.

#include <cstdint>

#include "common/net/address.h"
#include "common/net/socket.h"

namespace kvnd {

struct management_link {
  net::ipv4 address;
  net::ipv4 mask;
  net::ipv4 gateway;
  // Where registration and status messages go; none while it is 0.
  net::ipv4 skm_address;
  std::uint32_t skm_value = 0;
  net::udp_socket socket;
};

}  // namespace kvnd
