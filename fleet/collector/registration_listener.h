#pragma once
// Listens for the units' registration and status messages on UDP 49152, as
// their management system would, for a network operations centre that
// points its units' management address (command 19) at the fleet. A
// registration from a unit of the inventory is acknowledged with command 16,
// after which the unit sends its status updates here; both mark the unit as
// heard. With acknowledging off the listener only listens: for copies of the
// messages forwarded from a management system that acknowledges them itself.
//
// A unit has one management address: pointing it at the fleet takes it away
// from any other management system (docs/fleet.md says how both can live
// together).

#include <cstdint>
#include <set>
#include <string>

#include "common/net/socket.h"
#include "fleet/collector/collector.h"

namespace fleet::collector {

struct listener_settings {
  net::ipv4 address = net::ipv4::any();
  bool acknowledge = true;
};

struct listener_counts {
  std::uint64_t registrations = 0;
  std::uint64_t status_updates = 0;
  std::uint64_t acknowledged = 0;
  std::uint64_t unknown = 0;  // from addresses not in the inventory
  std::uint64_t malformed = 0;
};

class registration_listener {
 public:
  // Binds the socket (posix::error when the port is taken) and has the
  // collector's loop watch it.
  registration_listener(collector& c, listener_settings settings);

  const listener_counts& counts() const { return counts_; }

 private:
  void receive();

  collector& collector_;
  listener_settings settings_;
  net::udp_socket socket_;
  std::set<std::uint32_t> told_unknown_;
  listener_counts counts_;
};

}  // namespace fleet::collector
