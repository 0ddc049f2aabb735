#pragma once
// The version-1 client that transmits a file to the modem: announces it with
// Initialize, sends every packet paced by the rate, then polls for missing
// packets and sends them again until none is missing.

#include <cstdint>
#include <span>
#include <vector>

#include "common/ferrycast/packet_geometry.h"
#include "daemon/ferrycast/v1/client_base.h"

namespace kvnd::ferrycast::v1::client {

class transmitter : public base {
 public:
  transmitter(net::ipv4 peer, std::span<const std::uint8_t> data, const settings& config = {})
      : base(peer, config), data_(data) {}

  // Blocks until the modem has every packet; throws error or the system error.
  void put();

 private:
  void announce(const packet_geometry& geometry);
  void send_packet(const packet_geometry& geometry, std::uint32_t packet);
  std::vector<std::uint32_t> poll(const packet_geometry& geometry);

  std::span<const std::uint8_t> data_;
};

}  // namespace kvnd::ferrycast::v1::client
