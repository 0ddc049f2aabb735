#pragma once
// Manager state is touched without locks because every handler, timer
// callback and watched call runs on the thread that runs the main queue.
// assert_in_main_thread() says so where they start: in debug and sanitizer
// builds, one that starts on another thread while the main queue runs ends
// the process with where it started; in optimised builds it is nothing.
// While the main queue does not run (start-up, shut-down, tests that call
// a handler directly), any thread is the main thread.

#include <source_location>

#include "daemon/core/work_queue.h"

namespace kvnd {

[[noreturn]] void report_off_main_thread(const std::source_location& where);

inline void assert_in_main_thread(const std::source_location& where = std::source_location::current()) {
#ifndef NDEBUG
  if (!main_queue().on_queue_thread()) report_off_main_thread(where);
#else
  (void)where;
#endif
}

}  // namespace kvnd
