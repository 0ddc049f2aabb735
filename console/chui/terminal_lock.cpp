#include "console/chui/terminal_lock.h"

namespace chui {

namespace {
thread_local bool holds_terminal = false;
}

std::mutex& terminal_mutex() {
  static std::mutex m;
  return m;
}

terminal_hold::terminal_hold() {
  terminal_mutex().lock();
  holds_terminal = true;
}

terminal_hold::~terminal_hold() {
  holds_terminal = false;
  terminal_mutex().unlock();
}

terminal_released::terminal_released() {
  // Also the case inside another release, so a nested one neither unlocks nor relocks.
  if (!holds_terminal) return;
  terminal_mutex().unlock();
  holds_terminal = false;
  released_ = true;
}

terminal_released::~terminal_released() {
  if (!released_) return;
  terminal_mutex().lock();
  holds_terminal = true;
}

}  // namespace chui
