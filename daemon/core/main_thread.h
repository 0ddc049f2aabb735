#pragma once
// Manager state is touched without locks because every handler, timer
// callback and watched call runs on the thread that runs the main queue.
// assert_in_main_thread() says so where they start: in debug and sanitizer
// builds, one that starts on another thread while the main queue runs ends
// the process with where it started; in optimised builds it is nothing.
// While the main queue does not run (start-up, shut-down, tests that call
// a handler directly), any thread is the main thread.

#include <version>

#include "daemon/core/work_queue.h"

#if defined(__cpp_lib_source_location)
#include <source_location>
#else
#include <cstdint>
#endif

namespace kvnd {

// Where a call was written. libstdc++ gives clang 14 (the fuzz build's) no
// std::source_location, so there it is made of the builtins GCC and clang
// share, which name the function without its class and parameters.
#if defined(__cpp_lib_source_location)
using call_site = std::source_location;
#else
class call_site {
 public:
  static constexpr call_site current(const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                                     std::uint_least32_t line = __builtin_LINE()) {
    call_site where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    return where;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr const char* function_name() const { return function_; }
  constexpr std::uint_least32_t line() const { return line_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
};
#endif

[[noreturn]] void report_off_main_thread(const call_site& where);

inline void assert_in_main_thread(const call_site& where = call_site::current()) {
#ifndef NDEBUG
  if (!main_queue().on_queue_thread()) report_off_main_thread(where);
#else
  (void)where;
#endif
}

}  // namespace kvnd
