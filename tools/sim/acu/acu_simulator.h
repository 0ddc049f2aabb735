#pragma once
// What the ACU simulators share: the listening address, the transcript, the
// vessel's route, the antenna's state schedule and the serving loop.

#include <functional>
#include <memory>

#include "command_line.h"
#include "controller_server.h"
#include "state_schedule.h"
#include "vessel.h"

namespace tarv::sim {

struct acu_simulator_settings {
  server_settings server;
  vessel_settings vessel;
  std::vector<period> periods;
  double cycle = 0;

  state_schedule schedule() const { return {periods, cycle}; }
};

// Adds --listen, --port, --route, --speed, --loop/--no-loop, --heading,
// --track, --schedule, --cycle, --transcript and --drop-after.
void add_common_options(command_line& line, acu_simulator_settings& settings);

// Seconds since the simulator started, on the monotonic clock.
double elapsed_seconds();

// Listens, writes "listening on ADDRESS:PORT" on standard output and serves
// until the process ends.
[[noreturn]] void serve(const server_settings& settings, std::function<std::unique_ptr<session>()> open_session);

}  // namespace tarv::sim
