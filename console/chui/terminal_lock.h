#pragma once
// The user-interface thread holds the terminal while it works with it and
// lets go only while it waits (for input, a timer or a reply), so that the
// signal thread can take the terminal at any moment and restore it.

#include <mutex>

namespace chui {

std::mutex& terminal_mutex();

// Held by the user-interface thread from its application's start to its end.
class terminal_hold {
 public:
  terminal_hold();
  ~terminal_hold();
  terminal_hold(const terminal_hold&) = delete;
  terminal_hold& operator=(const terminal_hold&) = delete;
};

// Lets go of the terminal for a wait, when the calling thread holds it;
// nothing otherwise (the status thread never holds it).
class terminal_released {
 public:
  terminal_released();
  ~terminal_released();
  terminal_released(const terminal_released&) = delete;
  terminal_released& operator=(const terminal_released&) = delete;

 private:
  bool released_ = false;
};

}  // namespace chui
