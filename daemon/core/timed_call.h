#pragma once
// A call of one of the owner's member functions, made once on the main queue
// after a delay or at a time. Unlike a member work item on the timer it may
// be cancelled at any moment, the owner's destruction included: a call that
// the timer thread is already handing to the queue finds itself cancelled
// and does nothing. Main thread only.

#include <memory>

#include "core/timer_service.h"
#include "core/work.h"
#include "core/work_queue.h"

namespace kvnd {

template <class Owner, void (Owner::*Fn)()>
class timed_call {
 public:
  explicit timed_call(Owner& owner) : owner_(owner) {}
  timed_call(const timed_call&) = delete;
  timed_call& operator=(const timed_call&) = delete;
  ~timed_call() { cancel(); }

  // Replaces a pending call.
  void schedule_after(timer_service::clock::duration delay) { schedule_at(timer_service::clock::now() + delay); }
  void schedule_at(timer_service::clock::time_point due) {
    cancel();
    live_ = std::make_shared<timed_call*>(this);
    shot_ = new shot(live_);
    timers().schedule_at(main_queue(), *shot_, due);
  }

  void cancel() {
    if (shot_ == nullptr) return;
    // Still with the timer or waiting in the queue: it never runs. Otherwise
    // it is on its way and runs with its target gone.
    if (timers().cancel(*shot_) || main_queue().remove(*shot_)) shot_->release();
    shot_ = nullptr;
    live_.reset();
  }

  bool pending() const { return shot_ != nullptr; }

 private:
  class shot final : public work {
   public:
    explicit shot(std::weak_ptr<timed_call*> target) : target_(std::move(target)) {}
    void run() override {
      if (const auto target = target_.lock()) (*target)->fire();
    }

   private:
    std::weak_ptr<timed_call*> target_;
  };

  void fire() {
    shot_ = nullptr;
    live_.reset();
    (owner_.*Fn)();
  }

  Owner& owner_;
  std::shared_ptr<timed_call*> live_;
  shot* shot_ = nullptr;
};

}  // namespace kvnd
