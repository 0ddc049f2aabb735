#pragma once
// Ctrl-C during a file transfer: the transfer is cancelled (its cancel event
// is signalled from the signal handler) and the command ends with its own
// exit status. Outside file transfers Ctrl-C ends the program as usual.

#include "ferrycast2/cancel_event.h"

namespace tarvcfg {

// Routes SIGINT and SIGTERM to event until the guard goes.
class cancel_on_interrupt {
 public:
  explicit cancel_on_interrupt(ferrycast2::cancel_event& event);
  cancel_on_interrupt(const cancel_on_interrupt&) = delete;
  cancel_on_interrupt& operator=(const cancel_on_interrupt&) = delete;
  ~cancel_on_interrupt();
};

// Whether Ctrl-C has been pressed while a guard was in place.
bool interrupted();

}  // namespace tarvcfg
