#pragma once
// A call of one of the owner's member functions, made once on the main queue
// when a descriptor has become readable. Like timed_call it may be cancelled
// at any moment, and the call may destroy its owner: a call that the watcher
// has already handed to the queue finds itself cancelled and does nothing.
// Main thread only.

#include "daemon/core/call_shot.h"
#include "daemon/core/io_watcher.h"
#include "daemon/core/main_thread.h"
#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

template <class Owner, void (Owner::*Fn)()>
class watched_call : private shot_holder<watched_call<Owner, Fn>> {
 public:
  explicit watched_call(Owner& owner, io_watcher& watch = watcher()) : owner_(owner), watcher_(watch) {}
  ~watched_call() { cancel(); }

  // Replaces a pending call.
  void watch(int fd) {
    cancel();
    work& item = this->new_shot(*this);
    fd_ = fd;
    try {
      watcher_.watch(fd, io_watcher::direction::readable, item);
    } catch (...) {
      this->drop([](work&) { return true; });  // never watched: it goes at once
      throw;
    }
  }

  void cancel() {
    this->drop([this](work&) { return watcher_.unwatch(fd_, io_watcher::direction::readable); });
  }

  bool pending() const { return this->has_shot(); }

 private:
  friend call_shot<watched_call>;

  void fire() {
    assert_in_main_thread();
    this->fired();
    (owner_.*Fn)();
  }

  Owner& owner_;
  io_watcher& watcher_;
  int fd_ = -1;
};

}  // namespace kvnd
