#pragma once
// The machine's network adapters, read once when the tool starts: each
// adapter's hardware address and IPv4 addresses with mask and broadcast.

#include <set>
#include <string>
#include <vector>

#include "common/net/address.h"

namespace setip {

struct adapter_address {
  net::ipv4 address;
  net::ipv4 mask;
  net::ipv4 broadcast;
};

struct adapter {
  int index = 0;  // the system's interface index
  std::string name;
  net::ethernet hardware{};
  std::vector<adapter_address> addresses;
};

// Every interface but loopback, in the order of their indexes; posix::error
// when the system cannot list them.
std::vector<adapter> read_adapters();

// The adapters as the debug output shows them: per adapter a line
// "%d, MAC Address: %02X:%02X:%02X:%02X:%02X:%02x" and a line "\tIP: ..." per
// address.
std::string describe(const std::vector<adapter>& adapters);

// Every address of the adapters: datagrams from these are the tool's own.
std::set<net::ipv4> own_addresses(const std::vector<adapter>& adapters);

// The non-zero addresses in adapter order: each broadcast goes out once from
// each of them.
std::vector<net::ipv4> sending_addresses(const std::vector<adapter>& adapters);

}  // namespace setip
