// tarv-orbit-sim: an Orbit AL-7xxx antenna controller on TCP or a serial
// line for the demo and the tests.

#include <cstdio>
#include <exception>

#include "tools/sim/acu/acu_simulator.h"
#include "tools/sim/acu/orbit/orbit_controller.h"
#include "tools/sim/acu/prefix_list.h"

using namespace tarv::sim;

int main(int argc, char** argv) {
  acu_simulator_settings common;
  common.server.listen.port = 4002;
  orbit_settings own;
  command_line line("tarv-orbit-sim",
                    "Simulates an Orbit AL-7xxx antenna controller on TCP or a serial line: position and\n"
                    "heading from the vessel's route, an inertial unit that initialises after start, step-track\n"
                    "mode, settings that read back. KEY is OP/PATH as in r/od/mode or w/os/satset/lon (a prefix).");
  add_common_options(line, common);
  line.option("inertial-time", "SECONDS", "time the inertial unit initialises after start (default 120)",
              [&](const std::string& v) { own.inertial_time = number(v); });
  line.option("mode", "TEXT", "the mode read while tracking (default stept: step-track)",
              [&](const std::string& v) { own.tracking_mode = v; });
  line.option("acquire-time", "SECONDS", "how long an acquisition lasts (default 5)",
              [&](const std::string& v) { own.acquire_time = number(v); });
  line.option("refuse", "KEY[=REASON]", "refuse these commands, with REASON (default 'refused'); repeatable",
              [&](const std::string& v) {
                const std::size_t equals = v.find('=');
                own.refuse[v.substr(0, equals)] = equals == std::string::npos ? "refused" : v.substr(equals + 1);
              });
  line.option("silent", "KEY,...", "never answer these commands",
              [&](const std::string& v) { own.silent = split_list(v); });
  line.option("garble", "KEY,...", "answer these commands with a value that is not a number",
              [&](const std::string& v) { own.garble = split_list(v); });
  line.parse(argc, argv);
  try {
    orbit_controller controller(own, plan(common.vessel), common.schedule(), elapsed_seconds);
    serve(common.server, [&] { return controller.open_session(); });
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-orbit-sim: %s\n", failure.what());
    return 1;
  }
}
