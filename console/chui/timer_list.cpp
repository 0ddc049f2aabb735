#include "console/chui/timer_list.h"

#include <algorithm>

namespace chui {

void timer_list::insert(const entry& e) {
  const auto after = std::find_if(entries_.begin(), entries_.end(), [&](const entry& x) { return x.due > e.due; });
  entries_.insert(after, e);
}

void timer_list::set(window* target, unsigned id, clock::duration interval, bool periodic, clock::time_point now) {
  kill(target, id);
  insert({target, id, periodic, interval, now + interval});
}

void timer_list::kill(window* target, unsigned id) {
  entries_.remove_if([&](const entry& e) { return e.target == target && e.id == id; });
}

void timer_list::kill_all(window* target) {
  entries_.remove_if([&](const entry& e) { return e.target == target; });
}

std::optional<timer_list::entry> timer_list::take_due(clock::time_point now) {
  if (entries_.empty() || entries_.front().due > now) return std::nullopt;
  entry due = entries_.front();
  entries_.pop_front();
  if (due.periodic) {
    entry again = due;
    // Counted from the old due time, not from now, so delays do not add up: a 10 ms timer due at
    // 100 and taken at 125 is due again at 110, then 120, then 130.
    again.due += again.interval;
    insert(again);
  }
  return due;
}

std::optional<timer_list::clock::time_point> timer_list::next_due() const {
  if (entries_.empty()) return std::nullopt;
  return entries_.front().due;
}

}  // namespace chui
