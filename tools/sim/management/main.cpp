// tarv-skm-sim: the satellite network's management system (SKM) as far as
// the units' registration goes, for tests and the demo. It receives
// registration and status messages on UDP 49152 and logs each as a line,
// acknowledges registrations with command 16 and, when given a unit, first
// tells it its own address with command 19. It prints "ready" once its socket
// is bound and runs until SIGTERM or SIGINT.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "tools/sim/acu/command_line.h"
#include "tools/sim/management/management_system.h"

namespace {

net::ipv4 address_value(const std::string& text) {
  const auto address = net::ipv4::parse(text);
  if (!address) throw std::invalid_argument("not an IPv4 address: '" + text + "'");
  return *address;
}

skm_sim::settings parse(int argc, char** argv) {
  skm_sim::settings how;
  tarv::sim::command_line line(
      "tarv-skm-sim",
      "Plays the management system for units' registration: logs every registration and status\n"
      "message received on UDP 49152 (one line each: milliseconds since start, then what came),\n"
      "acknowledges registrations with command 16 and can announce itself with command 19.");
  line.option("address", "ADDRESS", "own address: bound, and sent with command 19 (default 0.0.0.0)",
              [&](const std::string& v) { how.address = address_value(v); });
  line.option("unit", "ADDRESS", "send command 19 with the own address to this unit at start",
              [&](const std::string& v) { how.unit = address_value(v); });
  line.option("ack-after", "N", "acknowledge from the Nth registration message on (default 1; 0: never)",
              [&](const std::string& v) { how.ack_after = tarv::sim::whole_number(v); });
  line.option("ack-delay", "MS", "wait MS milliseconds before each acknowledgement (default 0)",
              [&](const std::string& v) { how.ack_delay = std::chrono::milliseconds(tarv::sim::whole_number(v)); });
  line.option("log", "FILE", "append the log to FILE instead of standard output",
              [&](const std::string& v) { how.log_path = v; });
  line.parse(argc, argv);
  if (how.unit && how.address.is_any()) throw std::runtime_error("--unit needs --address");
  return how;
}

// A descriptor that becomes readable on SIGTERM or SIGINT.
int stop_signal_fd() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("signalfd failed");
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const skm_sim::settings how = parse(argc, argv);
    const int stop = stop_signal_fd();
    skm_sim::management_system skm(how);
    std::puts("ready");
    std::fflush(stdout);
    if (how.unit) skm.announce(*how.unit);
    skm.serve(stop);
    ::close(stop);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-skm-sim: %s\n", failure.what());
    return 1;
  }
  return 0;
}
