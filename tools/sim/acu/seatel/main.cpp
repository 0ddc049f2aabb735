// tarv-seatel-sim: a Seatel antenna controller on TCP for the demo and the
// tests.

#include <cstdio>
#include <exception>

#include "acu_simulator.h"
#include "prefix_list.h"
#include "seatel_controller.h"

using namespace tarv::sim;

// The option callbacks only fill `common` and `own`, and the controller is built once parsing is
// done, so all sessions work with the same finished settings. A failure while building or serving
// is printed and ends with exit status 1.
int main(int argc, char** argv) {
  acu_simulator_settings common;
  // Set before the options are added and parsed, so it holds unless one of them replaces it.
  common.server.listen.port = 4001;
  seatel_settings own;
  command_line line("tarv-seatel-sim",
                    "Simulates a Seatel antenna controller on TCP: a greeting line on each connection, position\n"
                    "and heading from the vessel's route, status from the schedule, settings kept in registers\n"
                    "that read back. PREFIXES are comma-separated command beginnings, e.g. T,mW or ?@.");
  add_common_options(line, common);
  line.option("greeting", "TEXT", "the line sent on each connection", [&](const std::string& v) { own.greeting = v; });
  // Each call assigns the whole list: a later value replaces an earlier one instead of adding to
  // it.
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
    // Sessions keep a reference to this one controller, so it must outlive them.
    serve(common.server, [&] { return controller.open_session(); });
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-seatel-sim: %s\n", failure.what());
    return 1;
  }
}
