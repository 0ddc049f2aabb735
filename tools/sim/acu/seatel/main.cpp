// tarv-seatel-sim: a Seatel antenna controller on TCP or a serial line for
// the demo and the tests.

#include <cstdio>
#include <exception>

#include "tools/sim/acu/acu_simulator.h"
#include "tools/sim/acu/prefix_list.h"
#include "tools/sim/acu/seatel/seatel_controller.h"

using namespace tarv::sim;

int main(int argc, char** argv) {
  acu_simulator_settings common;
  common.server.listen.port = 4001;
  seatel_settings own;
  command_line line("tarv-seatel-sim",
                    "Simulates a Seatel antenna controller on TCP or a serial line: a greeting line on each\n"
                    "connection (on a serial line once, at power-up), position and heading from the vessel's\n"
                    "route, status from the schedule, settings kept in registers that read back. PREFIXES are\n"
                    "comma-separated command beginnings, e.g. T,mW or ?@.");
  add_common_options(line, common);
  line.option("greeting", "TEXT", "the line sent on each connection (serial: at power-up)",
              [&](const std::string& v) { own.greeting = v; });
  line.option("corrupt", "PREFIXES", "put a 0x01 byte into the replies to these commands",
              [&](const std::string& v) { own.corrupt = split_list(v); });
  line.option("refuse", "PREFIXES", "answer these commands with ERR> (a setting not accepted)",
              [&](const std::string& v) { own.refuse = split_list(v); });
  line.option("stuck", "PREFIXES", "acknowledge these settings but keep the register as it was",
              [&](const std::string& v) { own.stuck = split_list(v); });
  line.option("silent", "PREFIXES", "never answer these commands",
              [&](const std::string& v) { own.silent = split_list(v); });
  line.parse(argc, argv);
  try {
    seatel_controller controller(own, plan(common.vessel), common.schedule(), elapsed_seconds);
    serve(common.server, [&] { return controller.open_session(); });
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-seatel-sim: %s\n", failure.what());
    return 1;
  }
}
