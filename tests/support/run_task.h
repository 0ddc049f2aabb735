#pragma once
// Runs a task of the daemon (core/task.h) on the main queue of a test's
// main_loop until it ends, and returns its value or rethrows its failure.

#include <chrono>
#include <future>
#include <stdexcept>
#include <type_traits>

#include "daemon/core/task.h"
#include "tests/support/main_loop.h"

namespace tarv::testing {

namespace detail {
template <class T>
kvnd::task<> deliver(kvnd::task<T> job, std::promise<T>& out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(job);
      out.set_value();
    } else {
      T value = co_await std::move(job);
      out.set_value(std::move(value));
    }
  } catch (...) {
    out.set_exception(std::current_exception());
  }
}
}  // namespace detail

template <class T>
T run_task(main_loop& loop, kvnd::task<T> job, std::chrono::seconds deadline = std::chrono::seconds(60)) {
  std::promise<T> result;
  std::future<T> ended = result.get_future();
  kvnd::task<> whole = detail::deliver(std::move(job), result);
  loop.call([&] { whole.start([](std::exception_ptr) {}); });
  if (ended.wait_for(deadline) != std::future_status::ready) {
    loop.call([&] { whole = {}; });
    throw std::runtime_error("the task did not end in time");
  }
  loop.call([&] { whole = {}; });
  return ended.get();
}

}  // namespace tarv::testing
