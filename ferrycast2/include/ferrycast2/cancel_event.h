#pragma once
// Cancels a running transfer from another thread, or from a signal handler:
// every wait of the transfer (for an answer, or between paced packets) ends
// as soon as the event is signalled, and the call fails with
// error::protocol. The event stays signalled until reset.

#include "ferrycast2/export.h"

namespace ferrycast2 {

class FERRYCAST2_API cancel_event {
 public:
  // Fails with error::protocol when the system has no event to give.
  cancel_event();
  cancel_event(const cancel_event&) = delete;
  cancel_event& operator=(const cancel_event&) = delete;
  ~cancel_event();

  // Safe from any thread and from a signal handler.
  void signal() noexcept;
  void reset() noexcept;
  bool signalled() const noexcept;

  // A descriptor that is readable while the event is signalled.
  int native_handle() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace ferrycast2
