#pragma once
// SIGTERM (a service manager stopping the unit) and SIGINT (Ctrl-C at a
// terminal) end the daemon through its orderly shut-down, like
// kvnd::terminate from a work item: open transfers end and their temporary
// files go. The signal handler only writes to an eventfd; the watcher turns
// that into a work item on the main queue, which throws kvnd::terminate.
// One instance at a time; made and destroyed on the main thread.

#include <signal.h>

#include "daemon/core/io_watcher.h"
#include "daemon/core/work.h"

namespace kvnd {

class stop_signals {
 public:
  // Installs the handlers and watches for them with watcher.
  explicit stop_signals(io_watcher& watcher);
  stop_signals(const stop_signals&) = delete;
  stop_signals& operator=(const stop_signals&) = delete;
  // Restores the handling the signals had before.
  ~stop_signals();

 private:
  void stop_requested();

  io_watcher& watcher_;
  int event_fd_ = -1;
  struct sigaction previous_term_ {};
  struct sigaction previous_int_ {};
  instance_work_0p<stop_signals, &stop_signals::stop_requested> stop_{*this};
};

}  // namespace kvnd
