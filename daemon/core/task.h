#pragma once
// Work that waits without holding up the main thread: a coroutine that runs
// on the main thread up to a wait (the reply of a device, say) and goes on
// when what it waits for resumes it, from a work item of the main queue.
// Meanwhile the queue runs other items.
//
//   task<std::uint32_t> read_area();          // a coroutine: co_await, co_return
//   std::uint32_t area = co_await read_area(); // inside another task
//
// A task begins when a task awaits it, or when its owner starts it; its
// failure reaches the awaiting task as the exception it threw, or the owner
// through the completion it gave. Destroying a task destroys the coroutine
// where it waits, and with it what it waits for (its watches and timers).
// Main thread only.

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace kvnd {

template <class T = void>
class task;

namespace detail {

class task_promise_base {
 public:
  // A task runs only when awaited or started.
  std::suspend_always initial_suspend() noexcept { return {}; }
  auto final_suspend() noexcept { return final_awaiter{}; }
  void unhandled_exception() noexcept { failure_ = std::current_exception(); }

  void set_continuation(std::coroutine_handle<> awaiting) noexcept { continuation_ = awaiting; }
  void set_completion(std::function<void(std::exception_ptr)> done) { completion_ = std::move(done); }

 protected:
  void rethrow_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct final_awaiter {
    bool await_ready() noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> ended) noexcept {
      task_promise_base& p = ended.promise();
      if (p.continuation_) return p.continuation_;
      // A started task tells its owner, who may destroy it at once: nothing
      // of the frame is used after the call.
      const auto completion = std::move(p.completion_);
      const std::exception_ptr failure = p.failure_;
      if (completion) completion(failure);
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  std::coroutine_handle<> continuation_;
  std::function<void(std::exception_ptr)> completion_;
  std::exception_ptr failure_;
};

template <class T>
class task_promise final : public task_promise_base {
 public:
  task<T> get_return_object() noexcept;
  void return_value(T value) { value_.emplace(std::move(value)); }
  T take() {
    rethrow_failure();
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
};

template <>
class task_promise<void> final : public task_promise_base {
 public:
  task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() const { rethrow_failure(); }
};

}  // namespace detail

template <class T>
class [[nodiscard]] task {
 public:
  using promise_type = detail::task_promise<T>;

  task() = default;
  task(task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  task& operator=(task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  task(const task&) = delete;
  task& operator=(const task&) = delete;
  ~task() { reset(); }

  explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

  // Runs the task up to its first wait. done is called on the main thread
  // when the task has ended, with its failure or none; it must not throw,
  // and it may destroy the task.
  void start(std::function<void(std::exception_ptr)> done) {
    handle_.promise().set_completion(std::move(done));
    handle_.resume();
  }

  // Awaited (co_await a task), it runs until it ends; the awaiting task then
  // goes on with its value or its failure.
  auto operator co_await() && noexcept {
    struct awaiter {
      std::coroutine_handle<promise_type> inner;
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> outer) noexcept {
        inner.promise().set_continuation(outer);
        return inner;
      }
      T await_resume() { return inner.promise().take(); }
    };
    return awaiter{handle_};
  }

 private:
  friend promise_type;
  explicit task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
  void reset() noexcept {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <class T>
task<T> task_promise<T>::get_return_object() noexcept {
  return task<T>(std::coroutine_handle<task_promise<T>>::from_promise(*this));
}
inline task<void> task_promise<void>::get_return_object() noexcept {
  return task<void>(std::coroutine_handle<task_promise<void>>::from_promise(*this));
}
}  // namespace detail

}  // namespace kvnd
