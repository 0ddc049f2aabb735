#pragma once
// The version-2 client that transmits a file (put): opens the transfer with
// command 38, sends every packet paced by the rate, then polls the receiver
// for its missing packets and sends them again until none is missing.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/ferrycast/packet_geometry.h"
#include "daemon/ferrycast/v2/client_base.h"

namespace kvnd::ferrycast::v2::client {

class transmitter_base : public base {
 public:
  // Blocks until the peer has every packet; throws error or mcm_error.
  void put(std::string_view name);

 protected:
  transmitter_base(net::ipv4 peer, const settings& config) : base(peer, config) {}

  // The storage the file comes from.
  virtual std::uint32_t size() = 0;
  virtual void read(std::uint32_t offset, void* buffer, std::size_t length) = 0;

 private:
  void open_put(std::string_view name, const packet_geometry& geometry);
  void send_packet(const packet_geometry& geometry, std::uint32_t packet);
  // The receiver's list of missing packets.
  std::vector<std::uint32_t> poll(const packet_geometry& geometry);
};

}  // namespace kvnd::ferrycast::v2::client
