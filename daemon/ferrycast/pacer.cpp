#include "daemon/ferrycast/pacer.h"

#include <algorithm>
#include <thread>

namespace kvnd::ferrycast {

namespace {
constexpr std::uint64_t overhead_bits = 384;
}

pacer::clock::duration pacer::gap(std::size_t length) const {
  if (rate_ == 0) return clock::duration::zero();
  const std::uint64_t bits = std::uint64_t{length} * 8 + overhead_bits;
  return std::chrono::duration_cast<clock::duration>(std::chrono::nanoseconds(bits * 1'000'000'000 / rate_));
}

void pacer::sent(std::size_t length) {
  const clock::duration step = gap(length);
  // With a step of 8 ms and a schedule 30 ms late, next_ becomes 8 ms ago, not 22, so the backlog
  // is dropped.
  next_ = std::max(next_ + step, clock::now() - step);
  std::this_thread::sleep_until(next_);
}

}  // namespace kvnd::ferrycast
