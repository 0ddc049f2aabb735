#pragma once
// A blocking call made on a thread of its own and awaited without holding up
// the main thread. Inside a task (core/task.h):
//
//   on_own_thread fetch([peer, name] { return fetch_file(peer, name); });
//   std::vector<std::uint8_t> file = co_await fetch;
//
// The call gets copies of what it needs and touches nothing the main thread
// owns. The awaiting task goes on, on the main queue, with the call's result
// or its failure. A task destroyed while it waits leaves the thread to end on
// its own; what it then returns is dropped.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

template <class Fn>
class on_own_thread {
  using result_type = std::invoke_result_t<Fn&>;
  using stored = std::conditional_t<std::is_void_v<result_type>, bool, result_type>;

 public:
  explicit on_own_thread(Fn fn) : call_(std::make_shared<call>(std::move(fn))) {}
  on_own_thread(const on_own_thread&) = delete;
  on_own_thread& operator=(const on_own_thread&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    std::thread([made = call_, awaiting = std::weak_ptr<bool>(live_), waiting] {
      made->run();
      main_queue().post(make_one_use([awaiting, waiting] {
        if (awaiting.lock()) waiting.resume();
      }));
    }).detach();
  }
  result_type await_resume() {
    if (call_->failure) std::rethrow_exception(call_->failure);
    if constexpr (!std::is_void_v<result_type>) return std::move(*call_->result);
  }

 private:
  // Shared with the thread, which may outlive the awaiting task.
  struct call {
    explicit call(Fn f) : fn(std::move(f)) {}
    void run() {
      try {
        if constexpr (std::is_void_v<result_type>) {
          fn();
          result.emplace(true);
        } else {
          result.emplace(fn());
        }
      } catch (...) {
        failure = std::current_exception();
      }
    }
    Fn fn;
    std::optional<stored> result;
    std::exception_ptr failure;
  };

  std::shared_ptr<call> call_;
  // Stands for the awaiting task: gone with it.
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

}  // namespace kvnd
