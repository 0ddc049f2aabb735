#pragma once
// The units on the LAN, found as TarvSetIp finds them: the discovery query
// broadcast on every adapter, the replies heard on UDP 32896 for a while.
// The port is the units' own too: not on a machine where tarvd runs.

#include <string>
#include <vector>

namespace fleet::core {

struct discovered {
  std::string hardware;  // "02:00:5E:10:00:02"
  std::string address;
  std::string version;
};

// Each unit once, in the order of first reply; std::runtime_error when it
// cannot listen.
std::vector<discovered> discover_units(int wait_ms);

}  // namespace fleet::core
