// tarv-vexa-sim: a VEXA antenna controller on UDP for the demo and the
// tests.

#include <cstdio>
#include <exception>

#include "tools/sim/acu/acu_simulator.h"
#include "tools/sim/acu/datagram_server.h"
#include "tools/sim/acu/vexa/vexa_controller.h"

using namespace tarv::sim;

namespace {

// Each use of the option appends a rule, so repeats add up. The callback keeps a reference to
// `rules`, which must therefore still exist when the line is parsed.
void add_fault_option(command_line& line, const std::string& name, const std::string& help,
                      std::vector<fault_rule>& rules) {
  line.option(name, "TYPE[:COUNT]", help + "; repeatable",
              [&rules](const std::string& v) { rules.push_back(parse_fault_rule(v, false)); });
}

}  // namespace

int main(int argc, char** argv) {
  acu_simulator_settings common;
  // Assigned before the listen options are added, so it is the port unless one of them changes it.
  common.server.listen.port = 4003;
  vexa_settings own;
  command_line line("tarv-vexa-sim",
                    "Simulates a VEXA antenna controller on UDP: version negotiation, identity, status with\n"
                    "position and heading from the vessel's route and state from the schedule, satellite\n"
                    "requests kept and reported back. Faults hit the requests of one message TYPE (0 to 4),\n"
                    "all of them or only the first COUNT, resends included.");
  add_listen_options(line, common.server.listen);
  add_vessel_options(line, common.vessel);
  add_schedule_options(line, common);
  add_transcript_option(line, common.server.transcript_path);
  line.option("highest-version", "N", "the highest protocol version it speaks (default 1)", [&](const std::string& v) {
    const unsigned version = whole_number(v);
    // Checked before the narrowing cast, which would turn 256 into 0.
    if (version > 255) throw std::invalid_argument("version out of range");
    own.highest_version = static_cast<std::uint8_t>(version);
  });
  // The help text takes own.identity now, before parsing, so it shows the default and not a value
  // given by the user.
  line.option("identity", "TEXT", "comma-separated identity fields (default " + own.identity + ")",
              [&](const std::string& v) { own.identity = v; });
  line.option("satellite", "DEGREES", "longitude of the satellite pointed at before any request (default 0)",
              [&](const std::string& v) { own.satellite = number(v); });
  add_fault_option(line, "drop", "never answer these requests", own.drop);
  add_fault_option(line, "stale", "answer with the sequence number of the request before", own.stale);
  add_fault_option(line, "truncated", "answer with the first two bytes of the reply only", own.truncated);
  add_fault_option(line, "unmarked", "answer without the reply mark (bit 7 of the first byte)", own.unmarked);
  line.option("delay", "TYPE[:COUNT]=MS", "answer after MS milliseconds; repeatable", [&](const std::string& v) {
    // The argument is turned into a number while parsing. "4:2=500" delays the answers to the
    // first two requests of type 4 by 500 ms.
    const fault_rule when = parse_fault_rule(v, true);
    own.delay.push_back({when, std::chrono::milliseconds(whole_number(when.argument))});
  });
  line.option("error", "TYPE[:COUNT]=CODE[ TEXT]", "answer with status CODE (1 to 255) and TEXT; repeatable",
              [&](const std::string& v) { own.error.push_back(parse_error_rule(parse_fault_rule(v, true))); });
  line.parse(argc, argv);
  try {
    elapsed_seconds();
    // The order of these objects matters: the controller keeps a reference to the log and the
    // server's callback refers to the controller. They are destroyed in reverse, so neither
    // reference outlives its target.
    transcript log(common.server.transcript_path);
    vexa_controller controller(own, plan(common.vessel), common.schedule(), elapsed_seconds, log);
    datagram_server server(common.server.listen,
                           [&](std::span<const std::uint8_t> request) { return controller.answer(request); });
    // Printed once the server exists, so whoever started the program can wait for this line and
    // learn the address from it. Without the flush it could sit in the buffer of a pipe while
    // run() is serving.
    std::printf("listening on %s\n", server.local().to_string().c_str());
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-vexa-sim: %s\n", failure.what());
    return 1;
  }
}
