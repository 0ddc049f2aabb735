// tarv-slb-objects: the objects of a simulated SLB antenna controller,
// served to net-snmp's snmpd through "pass_persist" (see tarv-slb-agent).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/sim/acu/acu_simulator.h"
#include "tools/sim/acu/slb/pass_persist.h"
#include "tools/sim/acu/slb/slb_objects.h"

using namespace tarv::sim;

// Standard output carries the replies to snmpd, so error messages go to standard error. A bad
// state directory gives exit status 2, a later failure 1.
int main(int argc, char** argv) {
  vessel_settings vessel;
  std::string state_dir;
  std::string transcript_path;
  command_line line("tarv-slb-objects",
                    "Serves the objects of a simulated SLB antenna controller to snmpd on standard input and\n"
                    "output (snmpd.conf: pass_persist .1.3.6.1.4.1.1489.318.1 PROGRAM). Values are kept in the\n"
                    "state directory, one file per object (satellite-longitude, polarization,\n"
                    "tracking-frequency, position, heading); position and heading follow the route until a\n"
                    "value is written for them.");
  line.option("state", "DIR", "directory of the objects' values (required)",
              [&](const std::string& v) { state_dir = v; });
  add_vessel_options(line, vessel);
  add_transcript_option(line, transcript_path);
  line.parse(argc, argv);
  // The directory is not created here; a path that does not exist fails this test too.
  if (state_dir.empty() || !std::filesystem::is_directory(state_dir)) {
    std::fprintf(stderr, "tarv-slb-objects: --state must name a directory\n");
    return 2;
  }
  try {
    // The result is dropped; the same function then serves the objects as their clock.
    elapsed_seconds();
    // An empty path gives a log that writes nothing; a file that cannot be opened throws and ends
    // in the handler below.
    transcript log(transcript_path);
    slb_objects objects(state_dir, plan(vessel), elapsed_seconds);
    // Returns when standard input ends, and the program then exits with 0.
    serve_pass_persist(std::cin, std::cout, objects, log);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-slb-objects: %s\n", failure.what());
    return 1;
  }
}
