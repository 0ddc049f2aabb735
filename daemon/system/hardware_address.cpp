#include "daemon/system/hardware_address.h"

#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "common/net/socket.h"
#include "common/posix/error.h"

namespace kvnd {

net::ethernet hardware_address_of(const std::string& interface) {
  ifreq request{};
  // A name as long as the field would leave no terminating zero, which the zeroed request
  // otherwise supplies.
  if (interface.size() >= sizeof request.ifr_name) throw posix::error(ENAMETOOLONG);
  std::memcpy(request.ifr_name, interface.c_str(), interface.size());
  net::udp_socket probe;
  probe.open();
  posix::check(::ioctl(probe.fd(), SIOCGIFHWADDR, &request));
  net::ethernet address;
  std::memcpy(address.data(), request.ifr_hwaddr.sa_data, address.size());
  return address;
}

}  // namespace kvnd
