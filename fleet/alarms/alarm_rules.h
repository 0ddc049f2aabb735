#pragma once
// The alarms of a unit, as pure functions of what the store holds of it:
// each rule says whether its condition holds now. The tracker (alarm_tracker.h)
// raises an alarm when its condition starts to hold and clears it when it
// stops; alarms of events hold until an operator acknowledges them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/transfer/log_records.h"
#include "fleet/store/records.h"

namespace fleet::alarms {

struct condition {
  std::string kind;
  std::string subject;  // two alarms of one kind differ by it
  alarm_severity severity = alarm_severity::major;
  std::string text;
  friend bool operator==(const condition&, const condition&) = default;
};

// The kinds, as the store and the JSON name them.
inline constexpr const char* silent = "silent";
inline constexpr const char* transmit_inhibited = "transmit-inhibited";
inline constexpr const char* blockage = "blockage";
inline constexpr const char* handoff_failed = "handoff-failed";
inline constexpr const char* no_usable_beam = "no-usable-beam";
inline constexpr const char* event = "event";
inline constexpr const char* config_differs = "config-differs";

struct unit_view {
  const unit_state& state;
  std::int64_t silent_after = 3;
  const std::string& group;
  // The digest of the configuration last pushed to the unit's group; none
  // when nothing was ever pushed to it.
  std::optional<std::string> group_config;
  // The digest of what the store says is installed on the unit; empty when
  // it knows nothing.
  std::string unit_config;
};

// What holds of the unit now, from its state. A silent unit gives only its
// silence: what it said last is not news, and its other alarms stay as
// they were (the tracker keeps them).
std::vector<condition> conditions(const unit_view& unit);

// An alarm for each event of severity Major or worse.
std::vector<condition> event_conditions(std::span<const editor::event_record> events);

// Whether the unit is polled at the alarm interval: an open alarm of
// severity Major or worse about its state now (not its silence, not an
// event waiting for its acknowledgement).
bool urgent(std::span<const alarm_record> open);

}  // namespace fleet::alarms
