#pragma once
// The machine as a fuzzed unit sees it. unit_host.cpp defines, in place of
// the real ones, everything the daemon asks of its machine beyond files and
// sockets (sockets: memory_net.h), so that nothing of the host changes:
//
// - the system tools (ifconfig, route, hwclock, chpasswd, shutdown, the NTP
//   scripts) are recorded and never run; every one succeeds;
// - stopping programs by name stops none, and ending the process throws
//   process_ended instead;
// - the interface "eth0" has the hardware address 02:00:5E:10:00:02 and the
//   IPv4 address the unit starts with (set_interface_address), until an
//   "ifconfig eth0 ADDRESS ..." gives it another; no other interface exists
//   beside the loopback;
// - no serial line can be opened, and the SNMP library is not there;
// - sleeps end at once and storage flushes do nothing: both would only cost
//   the fuzzer time (a restart of the interfaces waits seconds).

#include <string>
#include <vector>

#include "common/net/address.h"

namespace fuzz::unit_host {

// Thrown where the daemon would end its process (a factory reset of the
// flash, a failure that cannot go on). Not a std::exception, so that no
// handler absorbs it.
struct process_ended {
  int status;
};

// eth0's IPv4 address, and whether an interface has address (0.0.0.0, the
// loopback's and eth0's).
void set_interface_address(net::ipv4 address);
bool has_address(net::ipv4 address);

// The tools run so far, one line each ("name arg arg"); at most the last
// 1000.
const std::vector<std::string>& tool_calls();
void forget_tool_calls();

}  // namespace fuzz::unit_host
