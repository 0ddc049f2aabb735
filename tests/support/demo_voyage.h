#pragma once
// What the voyages of the whole-program tests share: the modem simulator as
// a process on every address of the test's namespace, and the unit's
// settings for the demo service database with a given antenna controller.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/net/address.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

extern char** environ;

namespace tarv::testing {

// The modem simulator on every address of the test's namespace.
class modem_process {
 public:
  explicit modem_process(const std::string& store, const std::string& model = "MDX50") {
    std::vector<std::string> args{TARV_MODEM_SIM, "--model", model, "--store", store};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the modem simulator");
    }
  }
  modem_process(const modem_process&) = delete;
  modem_process& operator=(const modem_process&) = delete;
  ~modem_process() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A unit with an MDX50 modem at lan, the antenna controller of acu_type and
// acu_config on the Ku band, 500 ms ticks, and the service database in
// database (tools/demo). Transmission resumes as soon as the vessel is out
// of a zone: the voyages sail far too fast for the packaged 30 s wait.
inline unit_options voyage_unit(const scratch_dir& database, const std::string& acu_type, const std::string& acu_config,
                                net::ipv4 lan) {
  unit_options options;
  const std::string peer = lan.to_string();
  options.defaults = {"REMOTE-MODEM-ADDRESS=" + peer, "REMOTE-MODEM-TYPE=MDX50", "ACU-TYPE=" + acu_type,
                      "ACU-CONFIG=" + acu_config,     "ACU-FREQBANDS=2",         "TICK-DELAY=500",
                      "HANDOFF-TICK-DELAY=1000",      "SHORELINE-INHIBIT=0",     "INHIBIT-RESUME-SECONDS=0"};
  for (const auto& entry : std::filesystem::directory_iterator(database.path())) {
    options.files.emplace_back("db/" + entry.path().filename().string(), read_file(entry.path().string()));
  }
  return options;
}

}  // namespace tarv::testing
