#pragma once
// When the collector polls a unit next, and how long it waits for each
// answer: every unit at its interval (60 s unless set), faster while it is
// in alarm, and ever more seldom while it stays silent, so that a fleet with
// a few dark vessels does not spend its polls on them.

#include <chrono>
#include <cstdint>

#include "fleet/protocol/command_client.h"
#include "fleet/store/records.h"

namespace fleet::collector {

struct poll_timing {
  std::chrono::seconds interval{60};
  // While a unit has an open alarm of severity Major or worse.
  std::chrono::seconds alarm_interval{15};
  // The longest wait between polls of a silent unit.
  std::chrono::seconds longest_backoff{900};
  // Polls in a row without an answer after which a unit is silent.
  std::int64_t silent_after = 3;
  // Each attempt's wait and the attempts, by link: a LAN answers within
  // milliseconds; a satellite link takes 600 ms and more both ways and
  // loses datagrams.
  protocol::retry_policy lan{std::chrono::milliseconds(400), 3};
  protocol::retry_policy wan{std::chrono::milliseconds(2500), 4};
};

// The wait until the next poll: the unit's own interval (0: the default),
// the alarm interval when that is shorter and the unit is in alarm, and once
// it is silent the interval doubled for every further miss, up to the
// longest back-off.
std::chrono::seconds next_interval(const poll_timing& timing, std::chrono::seconds own_interval, std::int64_t misses,
                                   bool in_alarm);

// The first poll of a unit comes this far into its interval, spread by the
// unit's number, so that a fleet does not answer all at once.
std::chrono::milliseconds first_offset(std::int64_t unit_id, std::chrono::seconds interval);

const protocol::retry_policy& policy_for(const poll_timing& timing, link_kind link);

}  // namespace fleet::collector
