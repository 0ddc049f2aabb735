#pragma once
// Manager state is touched without locks because every handler, timer
// callback and watched call runs on the thread that runs the main queue.
// assert_in_main_thread() says so where they start: in debug and sanitizer
// builds, one that starts on another thread while the main queue runs ends
// the process with where it started; in optimised builds it is nothing.
// While the main queue does not run (start-up, shut-down, tests that call
// a handler directly), any thread is the main thread.

#include <cstdint>

#include "daemon/core/work_queue.h"

namespace kvnd {

// Where a call was written, as std::source_location says it; made of the
// builtins that GCC and clang share, since the fuzz build's clang 14 has no
// std::source_location::current() in libstdc++.
struct call_site {
  const char* file = "";
  const char* function = "";
  std::uint_least32_t line = 0;

  static constexpr call_site current(const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                                     std::uint_least32_t line = __builtin_LINE()) {
    return {file, function, line};
  }
};

[[noreturn]] void report_off_main_thread(const call_site& where);

inline void assert_in_main_thread(const call_site& where = call_site::current()) {
#ifndef NDEBUG
  if (!main_queue().on_queue_thread()) report_off_main_thread(where);
#else
  (void)where;
#endif
}

}  // namespace kvnd
