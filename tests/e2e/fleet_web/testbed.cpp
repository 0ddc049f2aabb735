// tarv-fleet-testbed: the end-to-end fleet (support/fleet_testbed.h) for
// tests written in other languages (the browser tests). Starts the units,
// writes the demo configuration as a document, prints one JSON line with
// the units, then takes commands on standard input, one a line, and
// answers each with "ok" or "error: ...":
//   block N SECONDS   unit N's antenna blocked for that long from now
//   kill N            unit N's daemon killed (its link goes with it)
//   start N           unit N started again on its state
// It ends, taking the fleet with it, at the end of its input.

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "editor/document/tarv_document.h"
#include "editor/transfer/configuration_transfer.h"
#include "tests/support/fleet_testbed.h"

namespace {

using tarv::testing::fleet_testbed;

void command(fleet_testbed& bed, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  int n = -1;
  in >> verb >> n;
  if (n < 0 || n >= bed.size()) throw std::invalid_argument("no unit " + std::to_string(n));
  auto& m = bed.member(n);
  if (verb == "block") {
    int seconds = 0;
    in >> seconds;
    bed.start_acu(m, {"--schedule", "blockage@0+" + std::to_string(seconds)});
  } else if (verb == "kill") {
    m.u->kill();
  } else if (verb == "start") {
    m.u->start_again();
  } else {
    throw std::invalid_argument("no command " + verb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarv-fleet-testbed UNITS DOCUMENT\n";
    return 2;
  }
  try {
    fleet_testbed bed({TARV_MODEM_HOST, TARV_MODEM_SIM, TARV_SEATEL_SIM, TARV_DEMO_DATABASE}, std::stoi(argv[1]));
    {
      editor::tarv_document document;
      document.create_new();
      editor::read_configuration_directory(document, bed.configuration().string());
      document.save(argv[2]);
      document.close();
    }
    nlohmann::json units = nlohmann::json::array();
    for (int n = 0; n < bed.size(); ++n) {
      const auto& m = bed.member(n);
      units.push_back({{"name", m.name}, {"address", m.u->address().to_string()}, {"latitude", m.latitude}});
    }
    std::cout << nlohmann::json{{"units", units}, {"segment", bed.segment().address().to_string()}}.dump() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      if (line.empty()) continue;
      try {
        command(bed, line);
        std::cout << "ok" << std::endl;
      } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << std::endl;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "tarv-fleet-testbed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
