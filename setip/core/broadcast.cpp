/*
 * Opens a fresh socket for each sending address and counts those whose whole sequence succeeded,
 * so a result of zero tells the caller that nothing went out.
 */
#include "setip/core/broadcast.h"

#include <stdexcept>

#include "common/net/socket.h"
#include "setip/core/datagrams.h"

namespace setip {

std::size_t broadcast(std::span<const std::uint8_t> datagram, const std::vector<net::ipv4>& from,
                      const debug_output& debug) {
  std::size_t sent = 0;
  for (const net::ipv4 address : from) {
    try {
      net::udp_socket socket;
      socket.open();
      socket.set_broadcast(true);
      // Address reuse only helps if set before bind, where a port already in use would otherwise
      // be refused.
      socket.set_reuse_address(true);
      socket.bind({address, discovery_port});
      socket.send_to(datagram, {net::ipv4::broadcast(), discovery_port});
      ++sent;
    } catch (const std::runtime_error& failure) {
      // One adapter that cannot send must not keep the datagram off the others.
      debug("Broadcast from " + address.to_string() + " failed: " + failure.what() + "\n");
    }
  }
  return sent;
}

}  // namespace setip
