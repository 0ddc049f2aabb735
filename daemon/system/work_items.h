#pragma once
// One-use work items of the system manager, queued so that the reply to the
// command that asked for them goes out before they run.

#include "daemon/core/work.h"

namespace kvnd {

class system_manager;

// Re-applies the network and time configuration and reopens the system
// manager's sockets; its children keep running.
class restart final : public work {
 public:
  explicit restart(system_manager& target) : target_(target) {}
  void run() override;

 private:
  system_manager& target_;
};

// With its flag set, reboots the unit ("shutdown -r now"); otherwise nothing.
class reset_unit final : public work {
 public:
  explicit reset_unit(bool hard) : hard_(hard) {}
  void run() override;

 private:
  bool hard_;
};

}  // namespace kvnd
