/*
 * Builds the adapter list from the system's interface entries and derives from it what the rest of
 * the tool needs. The system reports one entry per interface and address family, so read_adapters
 * groups them by name and add_entry folds each into its adapter. The remaining functions only read
 * the finished list and make no system calls.
 */
#include "setip/core/adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "common/posix/error.h"

namespace setip {

namespace {

net::ipv4 ipv4_of(const sockaddr* address) {
  // A missing address or another family gives a default-constructed address, so callers need no
  // null check for masks and broadcasts.
  if (address == nullptr || address->sa_family != AF_INET) return {};
  return net::endpoint::from_sockaddr(*reinterpret_cast<const sockaddr_in*>(address)).address;
}

// Reads ifa_addr without a check, so the caller must have skipped entries where it is null.
// Families other than these two add nothing.
void add_entry(adapter& into, const ifaddrs& entry) {
  if (entry.ifa_addr->sa_family == AF_PACKET) {
    const auto& link = *reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
    // A link address of another length leaves the hardware address at zeros instead of overrunning
    // the array.
    if (link.sll_halen == into.hardware.size()) std::memcpy(into.hardware.data(), link.sll_addr, into.hardware.size());
  } else if (entry.ifa_addr->sa_family == AF_INET) {
    const net::ipv4 address = ipv4_of(entry.ifa_addr);
    const net::ipv4 mask = ipv4_of(entry.ifa_netmask);
    net::ipv4 broadcast;
    // Linux keeps the broadcast address and a point-to-point peer's address in the same field, so
    // the flag must be tested before reading it.
    if ((entry.ifa_flags & IFF_BROADCAST) != 0) {
      // An address added without a broadcast address ("ip addr add" without
      // "brd") reports itself in its place: the subnet's is meant.
      broadcast = ipv4_of(entry.ifa_broadaddr);
      if (broadcast.is_any() || broadcast == address) broadcast = net::ipv4(address.value() | ~mask.value());
    }
    into.addresses.push_back({address, mask, broadcast});
  }
}

}  // namespace

std::vector<adapter> read_adapters() {
  ifaddrs* list = nullptr;
  posix::check(::getifaddrs(&list));
  // The owner frees the list on every way out, including an exception while the map is filled.
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);

  std::map<std::string, adapter> by_name;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    adapter& a = by_name[entry->ifa_name];
    a.name = entry->ifa_name;
    a.index = static_cast<int>(::if_nametoindex(entry->ifa_name));
    add_entry(a, *entry);
  }
  std::vector<adapter> adapters;
  for (auto& [name, a] : by_name) adapters.push_back(std::move(a));
  // The map yields names in text order, with eth10 before eth2, so the order by index has to be
  // made here.
  std::sort(adapters.begin(), adapters.end(), [](const adapter& a, const adapter& b) { return a.index < b.index; });
  return adapters;
}

std::string describe(const std::vector<adapter>& adapters) {
  std::string text;
  char line[160];
  for (const adapter& a : adapters) {
    const auto& h = a.hardware;
    std::snprintf(line, sizeof line, "%d, MAC Address: %02X:%02X:%02X:%02X:%02X:%02x\n", a.index, h[0], h[1], h[2],
                  h[3], h[4], h[5]);
    text += line;
    for (const adapter_address& address : a.addresses) {
      text += "\tIP: " + address.address.to_string() + " Mask: " + address.mask.to_string() +
              " Broadcast: " + address.broadcast.to_string() + "\n";
    }
  }
  return text;
}

std::set<net::ipv4> own_addresses(const std::vector<adapter>& adapters) {
  std::set<net::ipv4> own;
  for (const adapter& a : adapters) {
    for (const adapter_address& address : a.addresses) own.insert(address.address);
  }
  return own;
}

std::vector<net::ipv4> sending_addresses(const std::vector<adapter>& adapters) {
  std::vector<net::ipv4> senders;
  for (const adapter& a : adapters) {
    for (const adapter_address& address : a.addresses) {
      // An address found on two adapters is kept once, at its first place. The linear search
      // preserves adapter order, which a set would lose.
      const bool listed = std::find(senders.begin(), senders.end(), address.address) != senders.end();
      if (!address.address.is_any() && !listed) senders.push_back(address.address);
    }
  }
  return senders;
}

}  // namespace setip
