// A short simulated voyage: tarvd as a sandboxed unit, an MDX50 modem
// simulator and a Seatel antenna controller simulator on the test's side of
// the link, the vessel crossing from one service area into another. The
// unit is watched through tarvctl, as an operator would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/mcmd/catalogue.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;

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
  // At 40,000 knots the vessel sails up the Channel from 3.5 W to 0.5 W
  // (the demo's way) in about ten seconds, crossing from "Atlantic West"
  // into "Europe East" at 2 W.
  acu_simulator seatel(TARV_SEATEL_SIM, {"--route", "50.0,-3.5;50.25,-0.5", "--speed", "40000", "--no-loop"},
                       net::ipv4::any());
  // The unit's link is numbered when it is made: ask for the first address
  // the harness hands out.
  const net::ipv4 lan = unit::next_peer_address();
  unit u(voyage_unit(database, "seatel", "tcp " + lan.to_string() + " " + std::to_string(seatel.endpoint().port), lan));

  auto has_event = [&](const std::string& text) {
    const auto events = u.event_texts();
    return std::find(events.begin(), events.end(), text) != events.end();
  };
  ASSERT_TRUE(eventually([&] { return has_event("Handoff succeeded to [1(2)] Atlantic West"); }, 10s));
  ASSERT_TRUE(eventually([&] { return has_event("Handoff succeeded to [2(1)] Europe East"); }, 30s));

  const std::string status = tarvctl(u, {"--json", "status"});
  EXPECT_THAT(status, testing::HasSubstr("\"area\":2,"));
  EXPECT_THAT(status, testing::HasSubstr("\"automatic\":true"));
  EXPECT_THAT(status, testing::HasSubstr("\"latitude\":50."));

  const std::string newest = tarvctl(u, {"events", "--count", "1"});
  EXPECT_THAT(newest, testing::HasSubstr("UTC"));
  const std::string handoffs = tarvctl(u, {"events", "--count", "50"});
  EXPECT_LT(handoffs.find("Europe East"), handoffs.find("Atlantic West")) << "newest first";

  // The first tracking record comes ten seconds after the start.
  ASSERT_TRUE(eventually([&] { return !tarvctl(u, {"--json", "track", "--count", "1"}).empty(); }, 15s));
  EXPECT_THAT(tarvctl(u, {"--json", "track", "--count", "1"}), testing::HasSubstr("\"position_valid\":true"));

  // Back to the first area by hand; automatic handoff is then off.
  tarvctl(u, {"handoff", "1", "2"});
  ASSERT_TRUE(eventually(
      [&] {
        const auto events = u.event_texts();
        return std::count(events.begin(), events.end(), std::string("Handoff succeeded to [1(2)] Atlantic West")) == 2;
      },
      15s));
  EXPECT_THAT(tarvctl(u, {"--json", "status"}), testing::HasSubstr("\"automatic\":false"));
}

// The VEXA driver negotiates its version while the managers load, before
// the event log is open: its event waits for the log, the rest of the
// antenna configuration (the frequency band among it) is applied, and the
// unit hands off by itself.
TEST(voyage, a_unit_with_a_vexa_controller_hands_off_after_it_boots) {
  scratch_dir database, modem_store;
  ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  modem_process modem(modem_store.path().string());
  acu_simulator vexa(TARV_VEXA_SIM, {"--route", "49.5,-8.0;49.5,-7.0", "--speed", "10"}, net::ipv4::any());
  const net::ipv4 lan = unit::next_peer_address();
  unit u(voyage_unit(database, "vexa", "udp " + lan.to_string() + " " + std::to_string(vexa.endpoint().port) + " 1000",
                     lan));

  const std::string negotiated = "VEXA version negotiation-set to version:  1";
  std::vector<std::string> events;
  ASSERT_TRUE(eventually(
      [&] {
        events = u.event_texts();
        return std::count(events.begin(), events.end(), "Handoff succeeded to [1(1)] Atlantic West") == 1;
      },
      15s))
      << testing::PrintToString(events);
  const auto at = [&](const std::string& text) {
    return std::find(events.begin(), events.end(), text) - events.begin();
  };
  EXPECT_LT(at(negotiated), at("Started.")) << "recorded where it happened, before the start";
  EXPECT_LT(at("Started."), static_cast<std::ptrdiff_t>(events.size()));
}

// A handoff applies the management settings of the area's modem
// configuration to the command endpoint; the commands that read them, the
// identity reply and a save all see the new values.
TEST(voyage, management_settings_of_a_handoff_are_read_back_and_saved) {
  for (const std::string model : {"MDX50", "MDX80"}) {
    SCOPED_TRACE(model);
    scratch_dir database, modem_store;
    ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
    database.write("modem-config-1",
                   "#ModemType:1\nRX_FREQ#0=1452000000\nSK_NETWORK_ID#0=4660\nMCAST_SKM_MGMT_IP_ADDR#0=239.1.2.3\n"
                   "#ModemType:2\nSK_NETWORK_ID#0=4660\nMCAST_SKM_MGMT_IP_ADDR#0=239.1.2.3\n");
    modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
    modem_process modem(modem_store.path().string(), model);
    acu_simulator seatel(TARV_SEATEL_SIM, {"--route", "49.5,-8.0;49.5,-7.0", "--speed", "10"}, net::ipv4::any());
    const net::ipv4 lan = unit::next_peer_address();
    unit_options options =
        voyage_unit(database, "seatel", "tcp " + lan.to_string() + " " + std::to_string(seatel.endpoint().port), lan);
    options.defaults.push_back("REMOTE-MODEM-TYPE=" + model);
    unit u(options);
    // The MDX80 simulator starts in area 1 already: ask for the programming.
    EXPECT_EQ(u.call(code::manual_handoff, hex("00 00 00 01 00 00 00 01 01 00")), hex("00"));

    std::vector<std::string> events;
    ASSERT_TRUE(eventually(
        [&] {
          events = u.event_texts();
          return std::count(events.begin(), events.end(), "Handoff succeeded to [1(1)] Atlantic West") >= 1;
        },
        15s))
        << testing::PrintToString(events);
    EXPECT_EQ(u.call(code::read_management_network_identifier), hex("00 00 12 34"));
    EXPECT_EQ(u.call(code::read_management_multicast_group), hex("EF 01 02 03"));
    EXPECT_EQ(u.call(code::identity).back(), 0x34) << "identity carries the identifier's low byte";
    EXPECT_EQ(u.call(code::save_to_flash), bytes{});
    const std::string saved = read_file(u.state().file("tarvd-active.conf"));
    EXPECT_THAT(saved, testing::HasSubstr("MANAGEMENT-NETWORK-IDENTIFIER#0=4660\r\n"));
    EXPECT_THAT(saved, testing::HasSubstr("MANAGEMENT-MULTICAST-ADDRESS#0=239.1.2.3\r\n"));
  }
}

}  // namespace
