#pragma once
// When a put's next data packet is due: each packet of len bytes takes
// (len * 8 + 384) bits at the rate in kbit/s, on an absolute schedule so
// that the time spent sending does not add to every gap. A sender held up
// for a while catches up in a short burst of at most 20 milliseconds of
// the link's time, never more; after a round of repairs the schedule starts
// again from now.

#include <chrono>
#include <cstdint>

namespace ferrycast2::detail {

class pacing {
 public:
  using clock = std::chrono::steady_clock;

  explicit pacing(std::uint32_t kbits) : kbits_(kbits) {}

  void restart() { next_ = clock::now(); }
  // A packet of length bytes went out; returns when the next one is due.
  clock::time_point sent(std::uint32_t length);

  // The link's time for a packet of length bytes.
  clock::duration gap(std::uint32_t length) const;

 private:
  std::uint32_t kbits_;
  clock::time_point next_ = clock::now();
};

}  // namespace ferrycast2::detail
