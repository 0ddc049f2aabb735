#pragma once
// The toolkit's timers, ordered by due time on the monotonic clock. A timer
// inserted with the same due time as others goes after them, so that timers
// due at the same instant fire in the order they were set.

#include <chrono>
#include <list>
#include <optional>

namespace chui {

class window;

class timer_list {
 public:
  using clock = std::chrono::steady_clock;

  struct entry {
    window* target = nullptr;
    unsigned id = 0;
    bool periodic = false;
    clock::duration interval{};
    clock::time_point due{};
  };

  // Replaces any timer of the same window and id.
  void set(window* target, unsigned id, clock::duration interval, bool periodic, clock::time_point now);
  void kill(window* target, unsigned id);
  void kill_all(window* target);

  // The first timer due at `now`, removed; a periodic one is inserted again
  // with its due time moved on by its interval.
  std::optional<entry> take_due(clock::time_point now);
  std::optional<clock::time_point> next_due() const;
  bool empty() const { return entries_.empty(); }

 private:
  void insert(const entry& e);

  std::list<entry> entries_;
};

}  // namespace chui
