#pragma once
// A client transaction sent without holding up the main thread. Inside a
// task (core/task.h):
//
//   multicommand::transaction t(peer, attempts, wait, code);
//   multicommand::exchange reply(t);
//   co_await reply;   // t holds the results now
//
// Each attempt sends the frame and waits, on the daemon's descriptor watcher
// and timers, until the reply has come or the attempt's wait has run out; the
// awaiting task goes on, on the main queue, once the reply is there, or fails
// with the transaction's timeout after the last attempt (or with the socket's
// error). Destroying the exchange while it waits stops the wait. Main thread
// only.

#include <coroutine>
#include <exception>

#include "common/mcmd/transaction.h"
#include "daemon/core/timed_call.h"
#include "daemon/core/watched_call.h"

namespace kvnd::multicommand {

class exchange {
 public:
  explicit exchange(transaction& t) : transaction_(t) {}
  exchange(const exchange&) = delete;
  exchange& operator=(const exchange&) = delete;

  bool await_ready();
  // Suspends unless the reply is there at once.
  bool await_suspend(std::coroutine_handle<> waiting);
  void await_resume() const;

 private:
  // Sends once; true when the reply was there at once, else the watch and
  // the attempt's deadline are set.
  bool attempt();
  void readable();
  void expired();
  // Goes on with the awaiting task; this object may be gone when it returns.
  void resume(std::exception_ptr failure);

  transaction& transaction_;
  unsigned attempts_made_ = 0;
  std::coroutine_handle<> waiting_;
  std::exception_ptr failure_;
  watched_call<exchange, &exchange::readable> reply_{*this};
  timed_call<exchange, &exchange::expired> deadline_{*this};
};

}  // namespace kvnd::multicommand
