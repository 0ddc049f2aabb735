#pragma once
// The VEXA transport over UDP: a non-blocking socket connected to the
// controller, so that only its datagrams are received.

#include <sys/socket.h>

#include <string>

#include "daemon/acu/channels/peer_config.h"
#include "daemon/acu/channels/socket_port.h"
#include "daemon/acu/vexa/transport.h"

namespace kvnd::acu::vexa {

// The first word of a VEXA configuration string: the kind of link.
std::string interface_of(const std::string& config);

class udp_transport final : public transport, public socket_port<SOCK_DGRAM> {
 public:
  // From "udp ADDRESS PORT [TIMEOUT-MS]": fails with "Invalid VEXA
  // interface" for another first word, with the peer fields' messages
  // ("Invalid IP Address", "Invalid port", "Invalid timeout value"), or
  // with posix::error when the socket cannot be made.
  static transport_ptr open(const std::string& config);

  explicit udp_transport(const peer_config& peer) : socket_port(peer.peer, peer.timeout_ms) {}

  void release() override { delete this; }
  void flush() override;
  void send(std::span<const std::uint8_t> datagram) override;
  std::size_t receive(std::span<std::uint8_t> buffer) override;
  void close() override { socket::close(); }

 private:
  ~udp_transport() override = default;
};

}  // namespace kvnd::acu::vexa
