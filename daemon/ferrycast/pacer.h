#pragma once
// Spaces a transmitter's data packets as a link of the given rate would,
// counting 48 bytes of overhead per packet: (length * 8 + 384) bits each.
// Send times follow an absolute schedule, so that the time spent sending and
// waking up does not add to every gap; a transmitter that fell more than one
// gap behind (stalled) does not make up for it in a burst.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kvnd::ferrycast {

class pacer {
 public:
  using clock = std::chrono::steady_clock;

  explicit pacer(std::uint64_t bits_per_second) : rate_(bits_per_second) {}

  // Starts a new round of sending now.
  void restart() { next_ = clock::now(); }
  // Called after a packet of length bytes went out: waits until the next
  // packet is due.
  void sent(std::size_t length);

  // The gap a packet of length bytes takes on the link.
  clock::duration gap(std::size_t length) const;

 private:
  std::uint64_t rate_;
  clock::time_point next_ = clock::now();
};

}  // namespace kvnd::ferrycast
