#pragma once
// A call of one of the owner's member functions, made once on the main queue
// when a descriptor has become readable. Like timed_call it may be cancelled
// at any moment, and the call may destroy its owner: a call that the watcher
// has already handed to the queue finds itself cancelled and does nothing.
// Main thread only.

#include <memory>

#include "core/io_watcher.h"
#include "core/work.h"
#include "core/work_queue.h"

namespace kvnd {

template <class Owner, void (Owner::*Fn)()>
class watched_call {
 public:
  explicit watched_call(Owner& owner, io_watcher& watch = watcher()) : owner_(owner), watcher_(watch) {}
  watched_call(const watched_call&) = delete;
  watched_call& operator=(const watched_call&) = delete;
  ~watched_call() { cancel(); }

  // Replaces a pending call.
  void watch(int fd) {
    cancel();
    live_ = std::make_shared<watched_call*>(this);
    shot_ = new shot(live_);
    fd_ = fd;
    try {
      watcher_.watch(fd, io_watcher::direction::readable, *shot_);
    } catch (...) {
      delete shot_;
      shot_ = nullptr;
      live_.reset();
      throw;
    }
  }

  void cancel() {
    if (shot_ == nullptr) return;
    // Still watched, or waiting in the queue: it never runs. Otherwise it is
    // on its way and runs with its target gone.
    if (watcher_.unwatch(fd_, io_watcher::direction::readable) || main_queue().remove(*shot_)) shot_->release();
    shot_ = nullptr;
    live_.reset();
  }

  bool pending() const { return shot_ != nullptr; }

 private:
  class shot final : public work {
   public:
    explicit shot(std::weak_ptr<watched_call*> target) : target_(std::move(target)) {}
    void run() override {
      if (const auto target = target_.lock()) (*target)->fire();
    }

   private:
    std::weak_ptr<watched_call*> target_;
  };

  void fire() {
    shot_ = nullptr;
    live_.reset();
    (owner_.*Fn)();
  }

  Owner& owner_;
  io_watcher& watcher_;
  std::shared_ptr<watched_call*> live_;
  shot* shot_ = nullptr;
  int fd_ = -1;
};

}  // namespace kvnd
