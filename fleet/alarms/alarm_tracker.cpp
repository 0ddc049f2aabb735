#include "fleet/alarms/alarm_tracker.h"

#include <algorithm>

namespace fleet::alarms {

namespace {

bool same(const alarm_record& a, const condition& c) { return a.kind == c.kind && a.subject == c.subject; }

alarm_record record_of(std::int64_t unit_id, const condition& c, std::int64_t now) {
  alarm_record a;
  a.unit_id = unit_id;
  a.kind = c.kind;
  a.subject = c.subject;
  a.severity = c.severity;
  a.text = c.text;
  a.raised = now;
  return a;
}

}  // namespace

alarm_tracker::alarm_tracker(store& s) : store_(s) { refresh(); }

std::vector<alarm_change> alarm_tracker::update(std::int64_t unit_id, const std::vector<condition>& now_holding,
                                                const std::vector<condition>& events, std::int64_t now) {
  std::vector<alarm_change> changes;
  std::vector<alarm_record>& open = open_[unit_id];
  const bool is_silent =
      std::any_of(now_holding.begin(), now_holding.end(), [](const condition& c) { return c.kind == silent; });
  // Gone: only what the unit's state decides, and nothing but the silence
  // while the unit is silent.
  for (auto it = open.begin(); it != open.end();) {
    const bool decided_by_state = it->kind != event && (!is_silent || it->kind == silent);
    const bool holds =
        std::any_of(now_holding.begin(), now_holding.end(), [&](const condition& c) { return same(*it, c); });
    if (decided_by_state && !holds) {
      store_.clear_alarm(it->id, now);
      it->cleared = now;
      changes.push_back({*it, false});
      it = open.erase(it);
    } else {
      ++it;
    }
  }
  const auto raise = [&](const condition& c) {
    if (std::any_of(open.begin(), open.end(), [&](const alarm_record& a) { return same(a, c); })) return;
    alarm_record a = record_of(unit_id, c, now);
    a.id = store_.raise_alarm(a);
    open.push_back(a);
    changes.push_back({a, true});
  };
  for (const condition& c : now_holding) raise(c);
  for (const condition& c : events) raise(c);
  return changes;
}

void alarm_tracker::refresh() {
  open_.clear();
  alarm_query all_open;
  all_open.limit = 1'000'000;
  for (auto& a : store_.alarms(all_open)) open_[a.unit_id].push_back(std::move(a));
}

const std::vector<alarm_record>& alarm_tracker::open(std::int64_t unit_id) const {
  static const std::vector<alarm_record> none;
  const auto it = open_.find(unit_id);
  return it == open_.end() ? none : it->second;
}

}  // namespace fleet::alarms
