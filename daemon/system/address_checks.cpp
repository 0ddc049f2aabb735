#include "daemon/system/address_checks.h"

#include <stdexcept>
#include <string>

namespace kvnd {

namespace {

// Ones from the top, then zeros only.
bool is_contiguous(std::uint32_t mask) {
  const std::uint32_t host = ~mask;
  return (host & (host + 1)) == 0;
}

[[noreturn]] void refuse(net::ipv4 address, const char* why) {
  throw std::runtime_error("invalid IP address " + address.to_string() + ": " + why);
}

}  // namespace

void check_own_address(net::ipv4 address, net::ipv4 mask) {
  if (!is_contiguous(mask.value())) throw std::runtime_error("invalid subnet mask " + mask.to_string());
  if (address.is_any()) refuse(address, "no address");
  if (address == net::ipv4::broadcast()) refuse(address, "the broadcast address");
  if (address.is_multicast()) refuse(address, "a multicast address");
  const std::uint32_t host_bits = ~mask.value();
  if (host_bits <= 1) return;  // a point-to-point or single-host subnet
  const std::uint32_t host = address.value() & host_bits;
  if (host == 0) refuse(address, "the network address of its subnet");
  if (host == host_bits) refuse(address, "the broadcast address of its subnet");
}

}  // namespace kvnd
