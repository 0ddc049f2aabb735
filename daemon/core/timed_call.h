#pragma once
// A call of one of the owner's member functions, made once on the main queue
// after a delay or at a time. Unlike a member work item on the timer it may
// be cancelled at any moment, the owner's destruction included: a call that
// the timer thread is already handing to the queue finds itself cancelled
// and does nothing. Main thread only.

#include "daemon/core/call_shot.h"
#include "daemon/core/main_thread.h"
#include "daemon/core/timer_service.h"
#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

template <class Owner, void (Owner::*Fn)()>
class timed_call : private shot_holder<timed_call<Owner, Fn>> {
 public:
  explicit timed_call(Owner& owner) : owner_(owner) {}
  ~timed_call() { cancel(); }

  // Replaces a pending call.
  void schedule_after(timer_service::clock::duration delay) { schedule_at(timer_service::clock::now() + delay); }
  void schedule_at(timer_service::clock::time_point due) {
    cancel();
    timers().schedule_at(main_queue(), this->new_shot(*this), due);
  }

  void cancel() {
    this->drop([](work& item) { return timers().cancel(item); });
  }

  bool pending() const { return this->has_shot(); }

 private:
  friend call_shot<timed_call>;

  void fire() {
    assert_in_main_thread();
    this->fired();
    (owner_.*Fn)();
  }

  Owner& owner_;
};

}  // namespace kvnd
