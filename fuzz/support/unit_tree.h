#pragma once
// A whole unit in a fuzz program: the daemon's manager tree (system, upload,
// event and tracking logs, file transfer, handoff engine with geography and
// antenna, status updates) and its configuration command, built, loaded and
// started as tarvd's entry does, over a state directory in the scratch
// directory (TMPDIR) that is laid out afresh for every unit: the packaged
// factory defaults with the unit at 10.1.1.2/24 on an interface it does not
// manage (ETHERNET-MODE false: a new address is one the interface lacks, so
// that multicast memberships on it fail as the kernel's do), a modem at
// 10.1.1.3, a Seatel controller at 10.1.1.4, two service areas with their
// bounds and modem configurations, a coordinated area map and no shoreline.
//
// Link it with memory_net.cpp and unit_host.cpp: its sockets are in memory
// and the machine's tools are recorded, so that nothing reaches the host or
// its network. The files the unit receives (in /tmp, as on a unit) land in
// a /tmp of the program's own: a tmpfs in a private mount namespace, made
// before the program has threads (LLVMFuzzerInitialize here does it). The fuzz program's thread stands in for the
// daemon's main thread; the unit's own timer and watcher threads run as in the daemon.
//
// A failure that would end the daemon (one escaping a command's work item or
// any other item of the main queue) ends the fuzz program with the failure's
// text: a datagram must never take a unit down. The daemon's own ways out
// (a factory reset of the flash, an application package, also one that
// fails while its files are written) only end the unit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/input.h"

namespace kvnd {
class config_command;
class configuration;
class system_manager;
}  // namespace kvnd

namespace fuzz {

class unit {
 public:
  // Lays out the state, starts the tree and runs the main queue until the
  // engine's first tick has polled the modem; the tracking log then holds
  // two records.
  unit();
  unit(const unit&) = delete;
  unit& operator=(const unit&) = delete;
  // The daemon's orderly shut-down, then the tree goes; what the main queue
  // still holds is dropped unrun, as when the daemon's process ends.
  ~unit();

  // One datagram on the command port from 10.1.1.9:999 (on the unit's LAN,
  // which the packaged rules take every class of command from), received and
  // answered as the port's socket watch does, then what the main queue
  // holds afterwards (restarts, handoffs, delayed replies). The reply, when
  // one was sent.
  std::optional<std::vector<std::uint8_t>> command(bytes_view datagram);

  // Runs what the main queue holds, as the daemon's main thread would:
  // settle() three rounds (what is queued, what that queues, once more)
  // and then until no upload is being applied (the upload applier's thread
  // hands its steps to the main queue), settle_once() one.
  void settle();
  void settle_once();

  // Whether the unit ended itself (it then takes no more commands).
  bool ended() const { return ended_; }

  // The state directory of the units of this process.
  static const std::string& state_directory();
  // Gives the process its own /tmp, once; ends the process when it cannot
  // (it must be the superuser and have one thread).
  static void keep_tmp_private();

 private:
  struct entry;

  void run_queue_until_ticked();

  std::unique_ptr<kvnd::configuration> config_;
  std::unique_ptr<kvnd::system_manager> root_;
  std::unique_ptr<entry> entry_;
  bool ended_ = false;
};

}  // namespace fuzz
