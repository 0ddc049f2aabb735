#pragma once
// Runs the real tarvd as a unit in its own sandbox (scripts/unit-sandbox):
// private network, PID and mount namespaces, recording stubs for the system
// tools, a temporary state directory with its configuration. The test talks
// to it over a veth pair: the test's side is 10.78.K.1, the unit 10.78.K.2.
// Units given a lan share one segment instead (see lan). The test process
// itself must run in a private namespace (tests/tools/isolated).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/net/address.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace tarv::testing {

// A segment that several units share, as units on one LAN do: a bridge in
// the test's namespace whose own address is 10.78.L.1/24. Outlives its units.
class lan {
 public:
  lan();
  lan(const lan&) = delete;
  lan& operator=(const lan&) = delete;
  ~lan();

  net::ipv4 address() const { return net::ipv4(10, 78, index_, 1); }
  std::uint8_t index() const { return index_; }
  const std::string& name() const { return name_; }

 private:
  std::uint8_t index_;
  std::string name_;
};

struct unit_options {
  // NAME=VALUE lines appended to the factory defaults.
  std::vector<std::string> defaults;
  // Parameters taken out of the root and default files, as in the stored
  // files of units that predate them.
  std::vector<std::string> without;
  // Environment of the daemon, e.g. "TARV_STUB_STATUS_shutdown=1".
  std::vector<std::string> environment;
  // Files written into the state directory before the start (relative
  // path, content), e.g. {"db/service-areas", "..."}.
  std::vector<std::pair<std::string, std::string>> files;
  // Wait until the command endpoint answers.
  bool wait_ready = true;
  // Run tarvd under scripts/supervise, which starts it again one second
  // after it ends, as a unit's service manager does. pid() and wait_exit()
  // are then the supervisor's, and the supervisor is the sandbox's first
  // process: when it ends, the sandbox ends.
  bool supervised = false;
  // Attach the unit to this segment instead of a link of its own: it then
  // has the address 10.78.L.H (H = K + 1, unique) and the hardware address
  // 02:00:5E:10:00:H, and peer_address() is the segment's.
  const lan* segment = nullptr;
};

class unit {
 public:
  static const net::ethernet hardware;  // eth0's address inside the sandbox (own link)

  explicit unit(unit_options options = {});
  unit(const unit&) = delete;
  unit& operator=(const unit&) = delete;
  // Kills the daemon if it still runs.
  ~unit();

  // The test's end of the link of the next unit made in this program
  // without a segment, for configurations that must name it before the unit
  // exists.
  static net::ipv4 next_peer_address();

  net::ipv4 address() const { return net::ipv4(10, 78, network_, host_); }
  net::ipv4 peer_address() const { return net::ipv4(10, 78, network_, 1); }
  const net::ethernet& hardware_address() const { return hardware_; }
  // The test's end of the link, for sockets that must send through it.
  const std::string& link() const { return link_; }
  const scratch_dir& state() const { return state_; }

  // One command in a version-0 frame; the result bytes (throws the
  // transaction's timeout when there is no reply).
  bytes call(std::uint8_t code, const bytes& payload = {}, std::chrono::milliseconds wait = std::chrono::seconds(3));
  // The same in a version-1 frame, for 16-bit codes.
  bytes call_wide(std::uint16_t code, const bytes& payload = {});
  // The event texts from the oldest on, read with the read-events command.
  std::vector<std::string> event_texts();

  // The recorded system tool calls, one line each: "name [arg] [arg]".
  std::vector<std::string> tool_calls() const;
  std::size_t count_calls(const std::string& tool) const;

  // Waits until the command endpoint answers.
  void wait_ready();
  // Waits until the daemon has run its time configuration more than
  // `before` times (every start and restart does) and answers again.
  void wait_restarted(std::size_t before);
  // Kills the daemon (SIGKILL), as a power cut would; its sandbox and link
  // go with it. start_again() starts it once more on the same state,
  // address and link.
  void kill();
  void start_again(bool wait = true);

  // Waits for the daemon to end; its exit status, or nothing at the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The daemon (or its supervisor), the first process of the sandbox's PID
  // namespace, as this process sees it: what to signal, and whose /proc
  // entry names the sandbox's namespaces. Signals that the daemon does not
  // handle do not reach the first process of a namespace, apart from
  // SIGKILL and SIGSTOP.
  pid_t pid() const { return pid_; }
  // Supervised: the supervisor's child named tarvd; 0 while there is none
  // (between two runs).
  pid_t supervised_daemon() const;
  // Supervised: ends the running daemon with signal and waits until the
  // supervisor has started a new one that answers.
  void restart_daemon(int signal);

 private:
  void connect_link();
  void start_sandbox();

  scratch_dir state_;
  std::uint8_t index_;
  std::string link_;
  const lan* segment_;
  std::uint8_t network_;
  std::uint8_t host_;
  net::ethernet hardware_;
  pid_t sandbox_ = -1;  // the sandbox's waiting process, this one's child
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  bool supervised_ = false;
  std::vector<std::string> environment_;
};

}  // namespace tarv::testing
