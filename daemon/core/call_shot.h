#pragma once
// What timed_call and watched_call share: the work item of one pending call
// of the holder's fire(), allocated for that call and deleted after it has
// run. It reaches its holder through a weak link, so that a call already on
// its way to the queue when it was cancelled, or when its holder was
// destroyed, does nothing. Main thread only.

#include <memory>

#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

template <class Holder>
class call_shot final : public work {
 public:
  explicit call_shot(std::weak_ptr<Holder*> holder) : holder_(std::move(holder)) {}
  void run() override {
    if (const auto holder = holder_.lock()) (*holder)->fire();
  }

 private:
  std::weak_ptr<Holder*> holder_;
};

template <class Holder>
class shot_holder {
 protected:
  shot_holder() = default;
  shot_holder(const shot_holder&) = delete;
  shot_holder& operator=(const shot_holder&) = delete;

  // The item of the next call; the one before must have been dropped.
  work& new_shot(Holder& holder) {
    live_ = std::make_shared<Holder*>(&holder);
    shot_ = new call_shot<Holder>(live_);
    return *shot_;
  }
  // Drops the pending call. withdraw(item) takes the item back from where it
  // waits (the timer, the watcher) and says whether it did. Still there, or
  // waiting in the queue, the item never runs; otherwise it is on its way
  // and runs with its holder gone.
  template <class Withdraw>
  void drop(Withdraw&& withdraw) {
    if (shot_ == nullptr) return;
    if (withdraw(static_cast<work&>(*shot_)) || main_queue().remove(*shot_)) shot_->release();
    shot_ = nullptr;
    live_.reset();
  }
  // The call is running: nothing is pending any more.
  void fired() {
    shot_ = nullptr;
    live_.reset();
  }
  bool has_shot() const { return shot_ != nullptr; }

 private:
  std::shared_ptr<Holder*> live_;
  call_shot<Holder>* shot_ = nullptr;
};

}  // namespace kvnd
