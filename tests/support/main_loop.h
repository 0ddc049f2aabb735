#pragma once
// Runs the daemon's process-wide services for a test: the timer and watcher
// threads, and the main work queue on a thread of its own that stands in for
// the daemon's main thread.

#include <chrono>
#include <exception>
#include <future>
#include <thread>
#include <type_traits>

#include "daemon/core/io_watcher.h"
#include "daemon/core/timer_service.h"
#include "daemon/core/work_queue.h"
#include "tests/support/eventually.h"

namespace tarv::testing {

class main_loop {
 public:
  main_loop() {
    kvnd::timers().start();
    kvnd::watcher().start();
    thread_ = std::thread([] { kvnd::main_queue().run(); });
  }
  main_loop(const main_loop&) = delete;
  main_loop& operator=(const main_loop&) = delete;
  ~main_loop() {
    kvnd::main_queue().stop();
    thread_.join();
    kvnd::watcher().stop();
    kvnd::timers().stop();
  }

  // Runs fn on the main queue and returns its result (or rethrows its
  // failure) once it has run.
  template <class Fn>
  auto call(Fn&& fn) {
    using result = std::invoke_result_t<Fn&>;
    std::packaged_task<result()> task(std::forward<Fn>(fn));
    auto done = task.get_future();
    kvnd::main_queue().post(kvnd::make_one_use([&task] { task(); }));
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      throw std::runtime_error("main queue did not run the call in time");
    }
    return done.get();
  }

 private:
  std::thread thread_;
};

}  // namespace tarv::testing
