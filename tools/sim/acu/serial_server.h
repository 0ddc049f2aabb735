#pragma once
// The serial face of a simulated antenna controller: one session of the
// controller on a serial device (a port wired to the unit's, or one end of
// a pseudo-terminal pair). The controller powers up when the simulator
// starts: its greeting goes out once, when the line is first opened, as a
// real controller's banner does whether anyone listens or not. Each opening
// drops what waited on the line from before. A line that hangs up is
// opened again every 200 ms until it is back. The transcript writes
// "open", "recv COMMAND" and "hangup". Single-threaded.

#include <memory>
#include <string>

#include "common/posix/serial_port.h"
#include "tools/sim/acu/controller_server.h"
#include "tools/sim/acu/transcript.h"

namespace tarv::sim {

class serial_server {
 public:
  // Opens the line at once; fails when it cannot.
  serial_server(const server_settings& settings, std::unique_ptr<session> talk);

  const std::string& device() const { return line_.device; }
  // Serves until the process ends.
  [[noreturn]] void run();

 private:
  void open();
  // False when the line hung up.
  bool serve();
  bool send(const std::string& bytes);
  void reopen();

  posix::serial_settings line_;
  std::unique_ptr<session> talk_;
  transcript log_;
  posix::serial_port port_;
};

}  // namespace tarv::sim
