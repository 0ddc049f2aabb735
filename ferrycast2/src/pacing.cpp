#include "ferrycast2/src/pacing.h"

#include <algorithm>

namespace ferrycast2::detail {

namespace {
constexpr std::uint64_t overhead_bits = 384;
// How far the schedule may lag behind the clock before it is moved up.
constexpr auto most_behind = std::chrono::milliseconds(20);
}  // namespace

pacing::clock::duration pacing::gap(std::uint32_t length) const {
  const std::uint64_t bits = std::uint64_t{length} * 8 + overhead_bits;
  // bits / (kbits * 1000) seconds, in nanoseconds.
  return std::chrono::duration_cast<clock::duration>(std::chrono::nanoseconds(bits * 1'000'000 / kbits_));
}

pacing::clock::time_point pacing::sent(std::uint32_t length) {
  const clock::duration step = gap(length);
  next_ = std::max(next_ + step, clock::now() - std::max<clock::duration>(step, most_behind));
  return next_;
}

}  // namespace ferrycast2::detail
