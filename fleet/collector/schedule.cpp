/*
 * Pure calculations on the timing settings, with no state kept: when a unit is polled first and
 * next, and which retry policy its link gets.
 */
#include "fleet/collector/schedule.h"

#include <algorithm>

namespace fleet::collector {

std::chrono::seconds next_interval(const poll_timing& timing, std::chrono::seconds own_interval, std::int64_t misses,
                                   bool in_alarm) {
  const std::chrono::seconds base = own_interval.count() > 0 ? own_interval : timing.interval;
  if (misses < timing.silent_after) return in_alarm ? std::min(base, timing.alarm_interval) : base;
  // With a 60 s base and the default settings, 3 misses give 120 s, 4 give 240, 5 give 480 and 6
  // are held at 900. The limit of 30 bounds the shift.
  const std::int64_t doublings = std::min<std::int64_t>(misses - timing.silent_after + 1, 30);
  const auto backed_off = base.count() << doublings;
  // The outer max keeps a unit whose own interval is longer than the longest back-off at that
  // interval.
  return std::chrono::seconds(
      std::max(base.count(), std::min<std::int64_t>(backed_off, timing.longest_backoff.count())));
}

std::chrono::milliseconds first_offset(std::int64_t unit_id, std::chrono::seconds interval) {
  // A multiplicative hash spreads consecutive numbers over the whole interval.
  const std::uint64_t spread = static_cast<std::uint64_t>(unit_id) * 2654435761u;
  // At least 1, so the remainder never divides by zero. Over 60 s, unit 1 lands at 35.761 s and
  // unit 2 at 11.522 s.
  const auto span = std::max<std::int64_t>(std::chrono::milliseconds(interval).count(), 1);
  return std::chrono::milliseconds(static_cast<std::int64_t>(spread % static_cast<std::uint64_t>(span)));
}

const protocol::retry_policy& policy_for(const poll_timing& timing, link_kind link) {
  return link == link_kind::wan ? timing.wan : timing.lan;
}

}  // namespace fleet::collector
