#pragma once
// What the ACU simulators share: the listening address, the transcript, the
// vessel's route, the antenna's state schedule and the serving loop.

#include <functional>
#include <memory>
#include <string>

#include "common/net/address.h"
#include "tools/sim/acu/command_line.h"
#include "tools/sim/acu/controller_server.h"
#include "tools/sim/acu/state_schedule.h"
#include "tools/sim/route/vessel.h"

namespace tarv::sim {

struct acu_simulator_settings {
  server_settings server;
  vessel_settings vessel;
  std::vector<period> periods;
  double cycle = 0;

  state_schedule schedule() const { return {periods, cycle}; }
};

// --listen and --port: the address to listen on (its port the default).
void add_listen_options(command_line& line, net::endpoint& listen);
// --route, --speed, --loop/--no-loop, --heading and --track.
void add_vessel_options(command_line& line, vessel_settings& vessel);
// --schedule and --cycle.
void add_schedule_options(command_line& line, acu_simulator_settings& settings);
// --transcript.
void add_transcript_option(command_line& line, std::string& path);
// --serial: a serial line to serve on instead of TCP.
void add_serial_option(command_line& line, server_settings& server);
// All of the above and --drop-after: the options of the simulators of
// controllers on a line (TCP or serial).
void add_common_options(command_line& line, acu_simulator_settings& settings);

// Seconds since the simulator started, on the monotonic clock.
double elapsed_seconds();

// Listens, writes "listening on ADDRESS:PORT" on standard output and serves
// until the process ends. With a serial line: opens it, writes "serving on
// DEVICE" and serves one session there.
[[noreturn]] void serve(const server_settings& settings, std::function<std::unique_ptr<session>()> open_session);

}  // namespace tarv::sim
