#pragma once
// The version-1 client that receives the modem's file into a caller's
// buffer: asks for it with SendRequest, accepts the announced geometry, takes
// intact packets and answers polls with the packets still missing.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/packet_geometry.h"
#include "daemon/ferrycast/v1/client_base.h"

namespace kvnd::ferrycast::v1::client {

class receiver : public base {
 public:
  receiver(net::ipv4 peer, std::span<std::uint8_t> buffer, const settings& config = {})
      : base(peer, config), buffer_(buffer) {}

  // Blocks until every packet is stored; returns the file's size. A file
  // larger than the buffer fails with "insufficient storage!".
  std::size_t get();

 private:
  initialize request_file();
  void answer_initialize(std::uint32_t word);
  void receive_packets(const packet_geometry& geometry, std::uint32_t word);
  // Handles one datagram of the transfer; false for a time-out.
  bool handle(const packet_geometry& geometry, std::uint32_t word, packet_flags& received);
  void store(io::packet::input_stream& datagram, const packet_geometry& geometry, packet_flags& received);
  void answer_failures(const packet_flags& received);

  std::span<std::uint8_t> buffer_;
};

}  // namespace kvnd::ferrycast::v1::client
