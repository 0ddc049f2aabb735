#pragma once
// Raises and clears a unit's alarms in the store as their conditions come
// and go, keeping the open alarms of every unit in memory so that a poll that
// changes nothing costs no query. Not thread-safe: the collector's loop owns
// it.

#include <cstdint>
#include <map>
#include <vector>

#include "fleet/alarms/alarm_rules.h"
#include "fleet/store/store.h"

namespace fleet::alarms {

struct alarm_change {
  alarm_record alarm;
  bool raised = false;  // else cleared
};

class alarm_tracker {
 public:
  // Takes the open alarms from the store.
  explicit alarm_tracker(store& s);

  // The unit's conditions now (conditions()), and the alarms of its new
  // events: new conditions are raised, open alarms whose condition is gone
  // cleared, both at `now`. A silent unit keeps its other alarms. Event
  // alarms are raised once and stay until acknowledged.
  std::vector<alarm_change> update(std::int64_t unit_id, const std::vector<condition>& now_holding,
                                   const std::vector<condition>& events, std::int64_t now);

  // Takes the open alarms from the store again: an operator's
  // acknowledgement (by another process) clears an event's alarm there.
  void refresh();

  const std::vector<alarm_record>& open(std::int64_t unit_id) const;

 private:
  store& store_;
  std::map<std::int64_t, std::vector<alarm_record>> open_;
};

}  // namespace fleet::alarms
