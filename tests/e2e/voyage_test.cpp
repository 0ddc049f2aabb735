// A short simulated voyage: tarvd as a sandboxed unit, an MDX50 modem
// simulator and a Seatel antenna controller simulator on the test's side of
// the link, the vessel crossing from one service area into another. The
// unit is watched through tarvctl, as an operator would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "support/acu_simulator.h"
#include "support/eventually.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/unit_harness.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;

// The modem simulator on every address of the test's namespace.
class modem_process {
 public:
  explicit modem_process(const std::string& store) {
    std::vector<std::string> args{TARV_MODEM_SIM, "--model", "MDX50", "--store", store};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the modem simulator");
    }
  }
  ~modem_process() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

unit_options voyage_unit(const scratch_dir& database, const acu_simulator& seatel, net::ipv4 lan) {
  unit_options options;
  const std::string peer = lan.to_string();
  options.defaults = {"REMOTE-MODEM-ADDRESS=" + peer,
                      "REMOTE-MODEM-TYPE=MDX50",
                      "ACU-TYPE=seatel",
                      "ACU-CONFIG=tcp " + peer + " " + std::to_string(seatel.endpoint().port),
                      "ACU-FREQBANDS=2",
                      "TICK-DELAY=500",
                      "HANDOFF-TICK-DELAY=1000",
                      "SHORELINE-INHIBIT=0"};
  for (const auto& entry : std::filesystem::directory_iterator(database.path())) {
    options.files.emplace_back("db/" + entry.path().filename().string(), read_file(entry.path().string()));
  }
  return options;
}

std::string tarvctl(const unit& u, std::vector<std::string> args) {
  args.insert(args.begin(), {TARVCTL_PATH, "--host", u.address().to_string()});
  const program_result result = run_program(args);
  EXPECT_EQ(result.status, 0) << "tarvctl " << args[3];
  return result.output;
}

TEST(voyage, the_unit_hands_off_as_the_vessel_crosses_into_another_area) {
  scratch_dir database, modem_store;
  ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  modem_process modem(modem_store.path().string());
  // At 40,000 knots the vessel goes from 3 W to 0 E along 49.5 N in about
  // eleven seconds, crossing from "Atlantic West" into "Europe East" at 2 W.
  acu_simulator seatel(TARV_SEATEL_SIM, {"--route", "49.5,-3.0;49.5,0.0", "--speed", "40000", "--no-loop"},
                       net::ipv4::any());
  // The unit's link is numbered when it is made: ask for the first address
  // the harness hands out.
  unit u(voyage_unit(database, seatel, net::ipv4(10, 78, 1, 1)));
  ASSERT_EQ(u.peer_address(), net::ipv4(10, 78, 1, 1)) << "the unit must be the first of this test program";

  auto has_event = [&](const std::string& text) {
    const auto events = u.event_texts();
    return std::find(events.begin(), events.end(), text) != events.end();
  };
  ASSERT_TRUE(eventually([&] { return has_event("Handoff succeeded to [1(2)] Atlantic West"); }, 10s));
  ASSERT_TRUE(eventually([&] { return has_event("Handoff succeeded to [2(1)] Europe East"); }, 30s));

  const std::string status = tarvctl(u, {"--json", "status"});
  EXPECT_THAT(status, testing::HasSubstr("\"area\":2,"));
  EXPECT_THAT(status, testing::HasSubstr("\"automatic\":true"));
  EXPECT_THAT(status, testing::HasSubstr("\"latitude\":49.5"));

  const std::string newest = tarvctl(u, {"events", "--count", "1"});
  EXPECT_THAT(newest, testing::HasSubstr("UTC"));
  const std::string handoffs = tarvctl(u, {"events", "--count", "50"});
  EXPECT_LT(handoffs.find("Europe East"), handoffs.find("Atlantic West")) << "newest first";

  // The first tracking record comes ten seconds after the start.
  ASSERT_TRUE(eventually([&] { return !tarvctl(u, {"--json", "track", "--count", "1"}).empty(); }, 15s));
  EXPECT_THAT(tarvctl(u, {"--json", "track", "--count", "1"}), testing::HasSubstr("\"position_valid\":true"));

  // Back to the first area by hand; automatic handoff is then off.
  tarvctl(u, {"handoff", "1", "2"});
  ASSERT_TRUE(eventually([&] {
    const auto events = u.event_texts();
    return std::count(events.begin(), events.end(), std::string("Handoff succeeded to [1(2)] Atlantic West")) == 2;
  }, 15s));
  EXPECT_THAT(tarvctl(u, {"--json", "status"}), testing::HasSubstr("\"automatic\":false"));
}

}  // namespace
