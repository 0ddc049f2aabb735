#include "daemon/mcmd/exchange.h"

#include <utility>

namespace kvnd::multicommand {

bool exchange::await_suspend(std::coroutine_handle<> waiting) {
  waiting_ = waiting;
  return !attempt();
}

void exchange::await_resume() const {
  if (failure_) std::rethrow_exception(failure_);
}

bool exchange::await_ready() {
  // A transaction of no attempts fails as it would after its last one.
  if (transaction_.attempts() > 0) return false;
  failure_ = std::make_exception_ptr(timeout());
  return true;
}

bool exchange::attempt() {
  try {
    transaction_.attempt();
    ++attempts_made_;
    // A reply already there (a peer on this host may be that quick) is
    // taken at once.
    if (transaction_.take_reply()) return true;
    // One deadline per attempt, from its send.
    reply_.watch(transaction_.descriptor());
    deadline_.schedule_after(transaction_.wait());
  } catch (...) {
    reply_.cancel();
    deadline_.cancel();
    throw;
  }
  return false;
}

void exchange::readable() {
  bool answered = false;
  try {
    answered = transaction_.take_reply();
  } catch (...) {
    deadline_.cancel();
    return resume(std::current_exception());
  }
  if (!answered) {
    reply_.watch(transaction_.descriptor());  // not the reply: the attempt's deadline stays
    return;
  }
  deadline_.cancel();
  resume(nullptr);
}

void exchange::expired() {
  reply_.cancel();
  if (attempts_made_ >= transaction_.attempts()) return resume(std::make_exception_ptr(timeout()));
  bool answered = false;
  try {
    answered = attempt();
  } catch (...) {
    return resume(std::current_exception());
  }
  if (answered) resume(nullptr);
}

void exchange::resume(std::exception_ptr failure) {
  failure_ = std::move(failure);
  std::exchange(waiting_, {}).resume();
}

}  // namespace kvnd::multicommand
