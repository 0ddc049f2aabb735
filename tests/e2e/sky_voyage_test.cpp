// A blocked antenna and the sky behind the mast, seen from the whole unit:
// tarvd in its sandbox with the demo's service database and a second
// backup beam, a Seatel simulator whose vessel lies west of the Lizard,
// heading east, its antenna blocked. Without blockage zones the unit turns
// to "Atlantic Backup", the first backup beam in the blockage order; with
// its satellite behind a zone it passes it over for the one it can see,
// and says why.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/geo/service_bound_file.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;

const std::string to_west = "Handoff succeeded to [1(1)] Atlantic West";
const std::string to_backup = "Handoff succeeded to [4(1)] Atlantic Backup";
const std::string to_spare = "Handoff succeeded to [5(1)] Atlantic Spare";

std::string tarvctl(const unit& u, std::vector<std::string> args) {
  args.insert(args.begin(), {TARVCTL_PATH, "--host", u.address().to_string()});
  const program_result result = run_program(args);
  EXPECT_EQ(result.status, 0) << "tarvctl " << args[3];
  return result.output;
}

// The first handoff after the one to "Atlantic West": the backup beam.
std::string first_backup(const std::vector<std::string>& events) {
  const auto west = std::find(events.begin(), events.end(), to_west);
  const auto next = std::find_if(
      west, events.end(), [](const std::string& e) { return e.starts_with("Handoff succeeded to [") && e != to_west; });
  return next == events.end() ? std::string() : *next;
}

class sky_voyage : public testing::Test {
 protected:
  // At 49.5 N 6 W heading 090 the satellites stand (relative to the bow):
  // Atlantic West's at 120 degrees, Atlantic Backup's at 102, the spare's
  // (5 E) at 76.
  void sail(const std::vector<std::string>& settings) {
    ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
    database.write("service-areas", read_file(database.file("service-areas")) +
                                        "5,0,1458000000,2000000,5000000,0,2,\"Atlantic Spare\",\"\",2\n");
    const auto bounds = kvnd::geo::write_service_bound_file(
        {{1,
          "Celtic Sea",
          {{-12000000, 45000000}, {-3500000, 45000000}, {-3500000, 55000000}, {-12000000, 55000000}},
          {}}});
    database.write("service-bounds-5", std::string(bounds.begin(), bounds.end()));
    database.write("modem-config-5", read_file(database.file("modem-config-4")));
    modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
    modem.emplace(modem_store.path().string());
    seatel.emplace(TARV_SEATEL_SIM,
                   std::vector<std::string>{"--route", "49.5,-6.0", "--speed", "0", "--heading", "90", "--schedule",
                                            "blockage@0+900"},
                   net::ipv4::any());
    const net::ipv4 lan = unit::next_peer_address();
    unit_options options =
        voyage_unit(database, "seatel", "tcp " + lan.to_string() + " " + std::to_string(seatel->endpoint().port), lan);
    options.defaults.insert(options.defaults.end(), {"ACU-BACKUPBEAM=1", "BLOCKAGE-CHECK-TIMEOUT=1"});
    options.defaults.insert(options.defaults.end(), settings.begin(), settings.end());
    u.emplace(options);
  }

  std::vector<std::string> until_a_backup() {
    std::vector<std::string> events;
    EXPECT_TRUE(eventually(
        [&] {
          events = u->event_texts();
          return !first_backup(events).empty();
        },
        30s))
        << testing::PrintToString(events);
    return events;
  }

  scratch_dir database, modem_store;
  std::optional<modem_process> modem;
  std::optional<acu_simulator> seatel;
  std::optional<unit> u;
};

TEST_F(sky_voyage, without_zones_the_blockage_order_takes_the_first_backup) {
  sail({});
  EXPECT_EQ(first_backup(until_a_backup()), to_backup);
}

TEST_F(sky_voyage, a_backup_beam_behind_a_blockage_zone_is_passed_over) {
  sail({"BLOCKAGE-ZONES=95-110"});
  EXPECT_EQ(first_backup(until_a_backup()), to_spare);
  // Blocked on, it goes back and forth between the two it can see.
  ASSERT_TRUE(eventually(
      [&] {
        const auto events = u->event_texts();
        return std::count(events.begin(), events.end(), to_west) >= 2;
      },
      30s));
  const auto events = u->event_texts();
  EXPECT_EQ(std::find(events.begin(), events.end(), to_backup), events.end()) << testing::PrintToString(events);

  // The decision trace says why, with where each satellite stands.
  const std::string explained = tarvctl(*u, {"--json", "explain", "20"});
  EXPECT_THAT(explained, testing::HasSubstr("\"rule\":\"backup-beam\""));
  EXPECT_THAT(explained,
              testing::MatchesRegex(
                  "(.|\n)*\\{\"area\":4,\"bound\":1,\"usable\":true,\"chosen\":false,\"note\":\"its satellite "
                  "lies in blockage zone 95-110 \\(rel 102\\.[0-9]°, el 32\\.[0-9]°\\)\"\\}(.|\n)*"));
  EXPECT_THAT(explained, testing::HasSubstr("\"looks\":[{\"area\":"));
  const std::string ahead = tarvctl(*u, {"--json", "ahead"});
  EXPECT_THAT(ahead, testing::HasSubstr("\"blockage_zones\":\"95-110\""));
  EXPECT_THAT(ahead, testing::HasSubstr("\"relative_azimuth\":")) << "where the antenna looks now";
  // A vessel that does not move: no course, once it has positions enough.
  EXPECT_THAT(tarvctl(*u, {"status"}), testing::HasSubstr("\nnext: no course ("));
}

}  // namespace
