#pragma once
// The transmitting side of a transfer, as both protocol generations run it
// on the modem: send the lowest packet not yet sent whenever the pacing
// interval allows, then poll the receiver (three times, a second apart) for
// its missing packets, and send the listed ones again.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/packet_geometry.h"

namespace modem_sim {

class paced_sender {
 public:
  using clock = std::chrono::steady_clock;

  // interval: the gap between two data packets.
  paced_sender(std::vector<std::uint8_t> data, std::uint32_t packet_size, clock::duration interval);

  const kvnd::ferrycast::packet_geometry& geometry() const { return geometry_; }
  std::span<const std::uint8_t> packet(std::uint32_t number) const;

  struct step {
    enum kind { send_packet, poll, give_up } what;
    std::uint32_t number;    // for send_packet
    clock::time_point next;  // when to call next_step again
  };
  // What to do now; packets handed out count as sent.
  step next_step(clock::time_point now);

  // The receiver listed its missing packets (numbers past the end are
  // ignored): send them again from now on.
  void resend(std::span<const std::uint32_t> listed, clock::time_point now);

 private:
  std::vector<std::uint8_t> data_;
  kvnd::ferrycast::packet_geometry geometry_;
  kvnd::ferrycast::packet_flags sent_;
  clock::duration interval_;
  clock::time_point next_send_;
  unsigned polls_left_;
};

}  // namespace modem_sim
