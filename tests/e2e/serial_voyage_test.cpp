// Antenna controllers on serial lines, seen from the whole unit: tarvd in its
// sandbox opens one end of a null modem of pseudo-terminals, the Seatel or
// Orbit simulator serves the other. The demo voyage across a service area
// border writes the same events as over TCP, and a controller that is not
// there, is switched off or loses its cable fails the polls with the
// engine's events until it is back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/eventually.h"
#include "tests/support/line_controller.h"
#include "tests/support/null_modem.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;

const std::string tracking = "Transmit Enabled, ACU Tracking";

// The controller's time-out on either link, in milliseconds.
const std::string timeout_field = " 1000";

// A voyage of the demo: a track of "SECONDS LATITUDE LONGITUDE HEADING"
// lines, and the event that ends it.
struct voyage {
  const char* track;
  const char* last_event;
};

// Eight seconds south-west of the Lizard in "Atlantic West", time enough for
// the unit to start and point the antenna, then up the Channel at about half
// a degree a second, well off the coasts: into the bound "Western Channel" at
// 5 W, into "Europe East" at 2 W, through the coordinated area south of the
// Isle of Wight (1.3 W to 0.2 W).
const voyage up_the_channel{"0 49.8 -5.6 80\n8 49.8 -5.6 80\n21 50.2 0.5 80\n", "Exited geographic blockage"};
// Eight seconds in "Atlantic West" off Start Point, then across 2 W into
// "Europe East".
const voyage across_2_west{"0 49.5 -2.6 90\n8 49.5 -2.6 90\n11 49.5 -1.4 90\n",
                           "Handoff succeeded to [2(1)] Europe East"};

struct controller_kind {
  const char* acu_type;
  const char* program;
  std::vector<std::string> args;
};

const controller_kind seatel{"seatel", TARV_SEATEL_SIM, {}};
// Ready for settings at once, and acquiring in no time, so that the second
// handoff finds it in step-track mode again.
const controller_kind orbit{"al-7x", TARV_ORBIT_SIM, {"--inertial-time", "0", "--acquire-time", "0"}};

// The unit's events, or what was read before when the unit does not answer
// in time: an Orbit handoff holds the unit for the controller's 3 s
// acquisition delay.
bool read_events(unit& u, std::vector<std::string>& events) {
  try {
    events = u.event_texts();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The unit's events of the voyage, from its start to the voyage's last.
std::vector<std::string> voyage_events(const controller_kind& kind, const voyage& route, line_link link) {
  scratch_dir database, modem_store, files;
  EXPECT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  modem_process modem(modem_store.path().string());
  std::vector<std::string> args = kind.args;
  args.insert(args.end(), {"--track", files.write("track", route.track)});
  line_controller controller(kind.program, args, link, net::ipv4::any());
  const net::ipv4 lan = unit::next_peer_address();
  const std::string channel = link == line_link::serial
                                  ? controller.channel()
                                  : "tcp " + lan.to_string() + " " + std::to_string(controller.sim().endpoint().port);
  unit u(voyage_unit(database, kind.acu_type, channel + timeout_field, lan));
  std::vector<std::string> events;
  EXPECT_TRUE(eventually(
      [&] {
        return read_events(u, events) && std::find(events.begin(), events.end(), route.last_event) != events.end();
      },
      60s))
      << testing::PrintToString(events);
  const auto last = std::find(events.begin(), events.end(), route.last_event);
  if (last != events.end()) events.erase(last + 1, events.end());
  return events;
}

std::string side_by_side(const std::vector<std::string>& tcp, const std::vector<std::string>& serial) {
  std::ostringstream out;
  out << "\n" << std::left;
  out.width(44);
  out << "over TCP"
      << "over a serial line\n";
  for (std::size_t i = 0; i < std::max(tcp.size(), serial.size()); ++i) {
    out.width(44);
    out << (i < tcp.size() ? tcp[i] : "") << (i < serial.size() ? serial[i] : "") << "\n";
  }
  return out.str();
}

// The voyage over TCP, then over a serial line; both logs go into the
// test's report ("events").
void expect_the_same_voyage(const controller_kind& kind, const voyage& route, const std::string& first_handoff) {
  const std::vector<std::string> over_tcp = voyage_events(kind, route, line_link::tcp);
  const std::vector<std::string> over_serial = voyage_events(kind, route, line_link::serial);
  ::testing::Test::RecordProperty("events", side_by_side(over_tcp, over_serial));
  EXPECT_THAT(over_tcp, testing::Contains(first_handoff));
  EXPECT_THAT(over_tcp, testing::Contains(tracking));
  EXPECT_EQ(over_serial, over_tcp) << side_by_side(over_tcp, over_serial);
}

TEST(serial_voyage, a_seatel_controller_on_a_serial_line_makes_the_voyage_as_over_tcp) {
  expect_the_same_voyage(seatel, up_the_channel, "Handoff succeeded to [1(1)] Atlantic West");
}

// An Orbit handoff holds the unit for 3 s: the short crossing.
TEST(serial_voyage, an_orbit_controller_on_a_serial_line_hands_off_as_over_tcp) {
  expect_the_same_voyage(orbit, across_2_west, "Handoff succeeded to [1(2)] Atlantic West");
}

// The events after the last that is text (none when there is none).
std::vector<std::string> after(const std::vector<std::string>& events, const std::string& text) {
  const auto found = std::find(events.rbegin(), events.rend(), text);
  return found == events.rend() ? std::vector<std::string>{} : std::vector<std::string>(found.base(), events.end());
}

// A Seatel controller anchored in "Atlantic West" whose line goes wrong
// three ways; each time the unit fails its polls (the event from the third
// failure on, transmission off), runs on, and polls again when the line is
// back.
TEST(serial_line_faults, a_controller_that_is_not_there_switched_off_or_unplugged_is_polled_again_when_back) {
  scratch_dir database, modem_store, links;
  ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  modem_process modem(modem_store.path().string());
  null_modem cable;
  // The unit's device is a link that is made only later, as a port whose
  // adapter is plugged in after the unit started.
  const std::string device = links.file("ttyACU");
  const net::ipv4 lan = unit::next_peer_address();
  unit u(voyage_unit(database, "seatel", "serial " + device + ":19200 300", lan));
  std::vector<std::string> events;
  const auto wait_for = [&](const std::string& text, const std::string& since) {
    return eventually(
        [&] {
          events = u.event_texts();
          const std::vector<std::string> later = since.empty() ? events : after(events, since);
          return std::find(later.begin(), later.end(), text) != later.end();
        },
        20s);
  };

  const std::string missing = device + ": No such file or directory (2)";
  ASSERT_TRUE(wait_for(missing, "")) << testing::PrintToString(events);
  acu_simulator controller(TARV_SEATEL_SIM, acu_simulator::serial_line{cable.controller_end() + ":19200"},
                           {"--route", "49.5,-4.0", "--speed", "0", "--heading", "270"});
  std::filesystem::create_symlink(cable.unit_end(), device);
  ASSERT_TRUE(wait_for(tracking, missing)) << testing::PrintToString(events);
  ASSERT_TRUE(wait_for("Handoff succeeded to [1(2)] Atlantic West", "")) << testing::PrintToString(events);

  controller.switch_off();
  const std::string silent = "A timeout occured while communicating to the ACU!";
  ASSERT_TRUE(wait_for(silent, tracking)) << testing::PrintToString(events);
  controller.switch_on();
  ASSERT_TRUE(wait_for(tracking, silent)) << testing::PrintToString(events);

  cable.pull();
  ASSERT_TRUE(wait_for(missing, tracking)) << testing::PrintToString(events);
  cable.plug();
  ASSERT_TRUE(wait_for(tracking, missing)) << testing::PrintToString(events);

  EXPECT_EQ(std::count(events.begin(), events.end(), "Handoff succeeded to [1(2)] Atlantic West"), 1)
      << "the antenna stays pointed: " << testing::PrintToString(events);
  EXPECT_EQ(controller.count("hangup"), 1u) << "the pulled cable hung the controller's line up too";
  EXPECT_EQ(u.call(code::identity).empty(), false) << "the unit runs on";
}

}  // namespace
