#pragma once
// Runs a callback on the main queue at a chosen time; a new time replaces
// the old one. A run already on its way from the timer to the queue when the
// ticker is moved or destroyed finds it out and does nothing, so a session
// can end at any moment. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "daemon/core/timer_service.h"
#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

namespace modem_sim {

class ticker {
 public:
  using clock = std::chrono::steady_clock;

  explicit ticker(std::function<void()> fn) : state_(std::make_shared<state>(std::move(fn))) {}
  ticker(const ticker&) = delete;
  ticker& operator=(const ticker&) = delete;
  ~ticker() { cancel(); }

  void at(clock::time_point due) {
    cancel();
    kvnd::work& run = kvnd::make_one_use([weak = std::weak_ptr<state>(state_), serial = state_->serial] {
      const auto owner = weak.lock();
      if (!owner || owner->serial != serial) return;
      owner->pending = nullptr;
      owner->fn();
    });
    state_->pending = &run;
    kvnd::timers().schedule_at(kvnd::main_queue(), run, due);
  }

  void after(clock::duration delay) { at(clock::now() + delay); }

  void cancel() {
    ++state_->serial;
    if (state_->pending != nullptr && kvnd::timers().cancel(*state_->pending)) state_->pending->release();
    state_->pending = nullptr;
  }

 private:
  struct state {
    explicit state(std::function<void()> f) : fn(std::move(f)) {}
    std::function<void()> fn;
    std::uint64_t serial = 0;
    kvnd::work* pending = nullptr;  // still with the timer, or on its way
  };
  std::shared_ptr<state> state_;
};

}  // namespace modem_sim
