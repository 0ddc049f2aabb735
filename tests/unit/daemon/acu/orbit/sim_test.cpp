// The Orbit AL-7xxx driver against the Orbit controller simulator over real
// TCP on loopback and over a serial line (a null modem of pseudo-terminals):
// the command texts, readiness, refusals, and the persistent link's
// behaviour after failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/posix/error.h"
#include "daemon/acu/errors.h"
#include "daemon/acu/orbit/orbit_al_7xxx.h"
#include "tests/support/acu_failure.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/eventually.h"
#include "tests/support/line_controller.h"

namespace {

using namespace kvnd::acu;
using tarv::testing::acu_failure_of;
using namespace std::chrono_literals;
using tarv::testing::acu_simulator;
using tarv::testing::line_controller;
using tarv::testing::line_link;
using testing::ElementsAre;
using testing::HasSubstr;

// Commands as the simulator records them, the line end written as two characters, a backslash and
// an n. The inertial unit's state and the mode are what set_satellite asks for, in this order,
// before it sends a setting.
const std::string inertial = "$0vr/od/imus(st,ti)$\\n";
const std::string mode = "$0cr/od/mode$\\n";
// Position and heading are the two commands of one poll, in this order.
const std::string position = "$0cr/od/shipc(lat,lon)$\\n";
const std::string heading = "$0cr/od/shipm/comp$\\n";

// A started Orbit driver talking to a simulator run with args (the
// inertial unit ready at once unless args say otherwise).
struct orbit_rig {
  // The simulator has to be running before the driver is configured, because its channel text goes
  // into the configuration, and the driver is configured before it is started. The time-out in
  // milliseconds follows the channel after a space.
  explicit orbit_rig(std::vector<std::string> args, int timeout_ms = 1000, line_link link = line_link::tcp)
      : controller(TARV_ORBIT_SIM, with_defaults(std::move(args)), link),
        sim(controller.sim()),
        owner(new orbit_al_7xxx) {
    driver().configure(controller.channel() + " " + std::to_string(timeout_ms));
    driver().start();
  }
  // Stops the driver while the simulator is still alive, since the members are destroyed after
  // this body.
  ~orbit_rig() { driver().stop(); }

  // The defaults go in front, so an option repeated by a test comes later on the command line and
  // wins: "--inertial-time 0 ... --inertial-time 120" gives 120.
  static std::vector<std::string> with_defaults(std::vector<std::string> args) {
    args.insert(args.begin(), {"--inertial-time", "0", "--route", "51.5,-0.1", "--speed", "0", "--heading", "45"});
    return args;
  }
  // The constructor creates this very type, so the cast holds. Tests need it for readiness and
  // inertial_recheck_pending.
  orbit_al_7xxx& driver() { return static_cast<orbit_al_7xxx&>(*owner); }
  acu_status poll() {
    acu_status status;
    driver().poll({}, status);
    return status;
  }

  // The order of the members matters: sim refers into controller, and owner, declared last, is
  // destroyed first, so the driver never outlives its simulator.
  line_controller controller;
  acu_simulator& sim;
  device_ptr owner;
};

// 13 degrees east, 1234.567 MHz, a bandwidth of 2500 kHz and vertical polarization. Of the two
// options the driver acts on lnbv and sends nothing for foo.
satellite_setting east_13() {
  satellite_setting s;
  s.longitude = 13000000;
  s.frequency = 1234567000;
  s.bandwidth = 2500000;
  s.polarization = 2;
  s.options = "lnbv=18;foo=1";
  return s;
}

TEST(orbit_with_simulator, start_connects_and_poll_reads_position_and_heading) {
  orbit_rig rig({});
  // Connecting does not ask for the inertial unit's state, so the driver still counts as
  // initialising even though this simulator's unit is ready at once.
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::initialising);
  EXPECT_TRUE(tarv::testing::eventually([&] { return rig.sim.count("connect") == 1; }));
  const acu_status status = rig.poll();
  EXPECT_EQ(status.latitude, 51500000);
  // The route's -0.1 degrees in millionths.
  EXPECT_EQ(status.longitude, -100000);
  EXPECT_EQ(status.heading, 45000000);
  EXPECT_EQ(status.state, acu_state::tracking);
  // A poll asks for position and heading and nothing about the satellite.
  EXPECT_FALSE(status.satellite_known);
  rig.poll();
  // There is one connect for two polls: the link stays open between operations.
  EXPECT_THAT(rig.sim.transcript(),
              ElementsAre("connect", "recv " + position, "recv " + heading, "recv " + position, "recv " + heading));
}

TEST(orbit_with_simulator, set_satellite_checks_readiness_sends_the_settings_and_acquires_after_a_wait) {
  orbit_rig rig({});
  const auto begin = std::chrono::steady_clock::now();
  rig.driver().set_satellite(east_13());
  // The wait before acquiring happens inside set_satellite, so the caller is blocked for at least
  // acquire_delay.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, orbit_al_7xxx::acquire_delay);
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::ready_for_settings);
  // The two readiness queries come first and the acquire command last, after every setting has
  // been accepted. The values change unit on the way: 13000000 becomes 13.000 degrees, 1234567000
  // becomes 1234.567 MHz, 2500000 becomes 2500 kHz, and polarization 2 becomes vl.
  EXPECT_THAT(rig.sim.commands(),
              ElementsAre(inertial, mode, "$0cw/ms/rcv/lnbv/18$\\n", "$0cw/os/satset/lon/13.000$\\n",
                          "$0cw/ms/rcv/freq/1234.567$\\n", "$0cw/ms/nbr/ifbw/2500$\\n", "$0cw/os/polcmd/vl$\\n",
                          "$0cw/od/mode/acqs$\\n"));
  // A re-check is left behind when the inertial unit was not ready, which is not the case here.
  EXPECT_FALSE(rig.driver().inertial_recheck_pending());

  satellite_setting back;
  rig.driver().get_satellite(back);
  EXPECT_EQ(back.longitude, 13000000);
  EXPECT_EQ(back.polarization, 2u);
  // The frequency comes back as decimal megahertz text, so the conversion to hertz is given a
  // tolerance of 100 Hz.
  EXPECT_NEAR(back.frequency, 1234567000, 100);
  EXPECT_EQ(back.bandwidth, 2500000);
  // The options are not read back from the controller.
  EXPECT_TRUE(back.options.empty());
}

TEST(orbit_with_simulator, an_initialising_inertial_unit_refuses_settings_and_is_checked_again_later) {
  // Overrides the default of 0, so the unit is still initialising when the settings arrive.
  orbit_rig rig({"--inertial-time", "120"});
  EXPECT_EQ(acu_failure_of([&] { rig.driver().set_satellite(east_13()); }),
            std::make_pair(std::string("ACU not ready for set command"), 9));
  // The refusal follows the first query: neither the mode is asked for nor a setting sent.
  EXPECT_THAT(rig.sim.commands(), ElementsAre(inertial));
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::initialising);
  EXPECT_TRUE(rig.driver().inertial_recheck_pending());

  // Stops the driver while the re-check is pending, the moment at which a forgotten timer could
  // still call into a stopped driver.
  rig.driver().stop();
  EXPECT_FALSE(rig.driver().inertial_recheck_pending()) << "stopping drops the re-check";
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::stopped);
  // A stopped driver can be started again; the rig's destructor then stops it a second time.
  rig.driver().start();
}

TEST(orbit_with_simulator, settings_proceed_once_the_inertial_unit_is_ready) {
  orbit_rig rig({"--inertial-time", "1"});
  ASSERT_EQ(acu_failure_of([&] { rig.driver().set_satellite(east_13()); }).first, "ACU not ready for set command");
  // Each try is a complete set_satellite, and an empty text means it went through. The try that
  // succeeds also contains the wait before acquiring, so the limit is a generous 10 seconds.
  EXPECT_TRUE(tarv::testing::eventually(
      [&] { return acu_failure_of([&] { rig.driver().set_satellite(east_13()); }).first.empty(); }, 10s));
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::ready_for_settings);
}

// The inertial unit is ready here, so the driver gets as far as asking for the mode and stops
// there. The failure text is the same as for an initialising unit; readiness tells the two apart.
TEST(orbit_with_simulator, a_controller_not_in_step_track_mode_refuses_settings) {
  orbit_rig rig({"--mode", "point"});
  EXPECT_EQ(acu_failure_of([&] { rig.driver().set_satellite(east_13()); }),
            std::make_pair(std::string("ACU not ready for set command"), 9));
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::not_step_track);
  EXPECT_THAT(rig.sim.commands(), ElementsAre(inertial, mode));
}

// Settings go out one at a time and the polarization is looked at when its turn comes, so
// longitude, frequency and bandwidth have already reached the controller when the call fails. With
// the options cleared there is no lnbv command in front of them.
TEST(orbit_with_simulator, polarization_none_fails_after_the_first_settings_without_acquiring) {
  orbit_rig rig({});
  satellite_setting s = east_13();
  s.longitude = -50000000;
  s.polarization = 0;
  s.options.clear();
  EXPECT_EQ(acu_failure_of([&] { rig.driver().set_satellite(s); }),
            std::make_pair(std::string("Unknown polarization"), 9));
  EXPECT_THAT(rig.sim.commands(), ElementsAre(inertial, mode, "$0cw/os/satset/lon/-50.000$\\n",
                                              "$0cw/ms/rcv/freq/1234.567$\\n", "$0cw/ms/nbr/ifbw/2500$\\n"));
}

// Each case makes the simulator refuse one command, with the words after the equals sign as its
// reason. The driver puts its own description in front and the reason in parentheses: "bad value"
// becomes "set satlon failed (bad value)".
TEST(orbit_with_simulator, refusals_carry_the_controller_text) {
  struct refusal_case {
    const char* refuse;
    const char* failure;
    // Selects the operation that sends the refused command: position and compass are read by a
    // poll, the others are written by set_satellite.
    bool poll;  // else set_satellite
  };
  // A case gives the beginning of the command's path without the "$0c" in front: r/od/shipc stands
  // for the position query with its (lat,lon) list. The lnbv case works because east_13 carries
  // that option.
  const refusal_case cases[] = {
      {"w/os/satset/lon=bad value", "set satlon failed (bad value)", false},
      {"w/ms/rcv/lnbv=no lnb", "set rcv/lnbv failed (no lnb)", false},
      {"w/ms/rcv/freq=out of band", "set if-freq failed (out of band)", false},
      {"w/ms/nbr/ifbw=too wide", "set if-bw failed (too wide)", false},
      {"w/os/polcmd=stuck", "set polarity failed (stuck)", false},
      {"r/od/shipc=no fix", "gps read failed (no fix)", true},
      {"r/od/shipm=no compass", "compass read failed (no compass)", true},
  };
  for (const refusal_case& c : cases) {
    for (const line_link link : {line_link::tcp, line_link::serial}) {
      SCOPED_TRACE(c.refuse + std::string(link == line_link::tcp ? " tcp" : " serial"));
      // A new rig for each case and link, so no refusal or link state carries over to the next
      // one.
      orbit_rig rig({"--refuse", c.refuse}, 1000, link);
      acu_status status;
      const auto failure = acu_failure_of([&] {
        if (c.poll) {
          rig.driver().poll({}, status);
        } else {
          rig.driver().set_satellite(east_13());
        }
      });
      EXPECT_EQ(failure, std::make_pair(std::string(c.failure), 9));
      // A refused setting ends the operation before the antenna is told to acquire.
      EXPECT_THAT(rig.sim.commands(), testing::Not(testing::Contains("$0cw/od/mode/acqs$\\n")));
    }
  }
}

// Covers the four reads of get_satellite. Longitude and polarization share one description, and so
// do frequency and bandwidth, so the text tells which pair failed but not which of its two
// commands.
TEST(orbit_with_simulator, read_back_refusals_carry_the_controller_text) {
  struct refusal_case {
    const char* refuse;
    const char* failure;
  };
  const refusal_case cases[] = {
      {"r/os/satset=no", "sat position read failed (no)"},
      {"r/os/polcmd=no", "sat position read failed (no)"},
      {"r/ms/rcv/freq=no", "if freq read failed (no)"},
      {"r/ms/nbr/ifbw=no", "if freq read failed (no)"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.refuse);
    orbit_rig rig({"--refuse", c.refuse});
    satellite_setting back;
    EXPECT_EQ(acu_failure_of([&] { rig.driver().get_satellite(back); }), std::make_pair(std::string(c.failure), 9));
  }
}

TEST(orbit_with_simulator, a_garbled_number_is_malformed) {
  orbit_rig rig({"--garble", "r/od/shipm"});
  // The backslash between the question marks keeps them and the quote after them from being read
  // as a trigraph, which older C++ standards replace with a single character.
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }), std::make_pair(std::string("Malformed response '?\?'"), 9));
}

// The driver connects again within the failing poll and does not repeat the command. The caller
// sees one failure, and the next poll finds a working link.
TEST(orbit_with_simulator, a_dropped_connection_is_made_again_before_the_failure_is_reported) {
  orbit_rig rig({"--drop-after", "1"});
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "The connection was terminated");
  const acu_status status = rig.poll();
  EXPECT_EQ(status.latitude, 51500000);
  // The second connect stands before the second poll's commands, and the heading is never asked
  // for in the first poll.
  EXPECT_THAT(rig.sim.transcript(),
              ElementsAre("connect", "recv " + position, "drop", "connect", "recv " + position, "recv " + heading));
}

// A late controller is not a lost link. The read-back after the time-out goes over the same
// connection, which the counts confirm.
TEST(orbit_with_simulator, a_timeout_keeps_the_connection) {
  orbit_rig rig({"--silent", "r/od/shipm"}, 200);
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "A timeout occured while communicating to the ACU!");
  satellite_setting back;
  rig.driver().get_satellite(back);
  EXPECT_EQ(rig.sim.count("connect"), 1u);
  EXPECT_EQ(rig.sim.count("disconnect"), 0u);
}

TEST(orbit_with_simulator, a_controller_that_is_not_there_is_a_system_error) {
  // The simulator ends with the inner block, so the configuration names a port on which nothing
  // listens any more.
  device_ptr owner(new orbit_al_7xxx);
  {
    acu_simulator gone(TARV_ORBIT_SIM, {});
    owner->configure(gone.tcp_config());
  }
  // Both start and poll are inside the try block, so the test holds whichever of them reports the
  // refused connection.
  try {
    owner->start();
    acu_status status;
    owner->poll({}, status);
    FAIL() << "no failure";
  } catch (const posix::error& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("Connection refused"));
  }
}

TEST(orbit_with_simulator, a_configuration_change_reconnects_the_running_driver) {
  orbit_rig rig({});
  // The route given here follows the default one and takes its place, so the two simulators can be
  // told apart by latitude: -33.75 against 51.5.
  acu_simulator other(TARV_ORBIT_SIM, orbit_rig::with_defaults({"--route", "-33.75,18.5"}));
  rig.driver().configure(other.tcp_config());
  EXPECT_EQ(rig.poll().latitude, -33750000);
  // The old connection is closed as well; the first simulator sees that with some delay.
  EXPECT_TRUE(tarv::testing::eventually([&] { return rig.sim.count("disconnect") == 1; }));
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::initialising);
}

TEST(orbit_on_serial_line, polls_points_and_reads_back_with_the_commands_of_tcp_on_one_open_port) {
  orbit_rig rig({}, 1000, line_link::serial);
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::initialising);
  const acu_status status = rig.poll();
  EXPECT_EQ(status.latitude, 51500000);
  EXPECT_EQ(status.longitude, -100000);
  EXPECT_EQ(status.heading, 45000000);
  rig.driver().set_satellite(east_13());
  EXPECT_EQ(rig.driver().readiness(), orbit_al_7xxx::ready_for_settings);
  satellite_setting back;
  rig.driver().get_satellite(back);
  EXPECT_EQ(back.longitude, 13000000);
  EXPECT_EQ(back.polarization, 2u);
  EXPECT_NEAR(back.frequency, 1234567000, 100);
  EXPECT_EQ(back.bandwidth, 2500000);
  // One open and no further link event around all three operations. The last four entries are the
  // read-back, in the order longitude, polarization, frequency, bandwidth.
  EXPECT_THAT(rig.sim.transcript(),
              ElementsAre("open", "recv " + position, "recv " + heading, "recv " + inertial, "recv " + mode,
                          "recv $0cw/ms/rcv/lnbv/18$\\n", "recv $0cw/os/satset/lon/13.000$\\n",
                          "recv $0cw/ms/rcv/freq/1234.567$\\n", "recv $0cw/ms/nbr/ifbw/2500$\\n",
                          "recv $0cw/os/polcmd/vl$\\n", "recv $0cw/od/mode/acqs$\\n", "recv $0cr/os/satset/lon$\\n",
                          "recv $0cr/os/polcmd$\\n", "recv $0cr/ms/rcv/freq$\\n", "recv $0cr/ms/nbr/ifbw$\\n"));
}

// The line carries the same single query as TCP before the refusal, and the re-check is pending in
// the same way.
TEST(orbit_on_serial_line, an_initialising_inertial_unit_is_checked_again_over_the_line) {
  orbit_rig rig({"--inertial-time", "120"}, 1000, line_link::serial);
  EXPECT_EQ(acu_failure_of([&] { rig.driver().set_satellite(east_13()); }),
            std::make_pair(std::string("ACU not ready for set command"), 9));
  EXPECT_TRUE(rig.driver().inertial_recheck_pending());
  EXPECT_THAT(rig.sim.transcript(), ElementsAre("open", "recv " + inertial));
}

// The heading query stays silent for the whole test, so after the first time-out the link is tried
// with get_satellite, which does not send it.
TEST(orbit_on_serial_line, a_timeout_keeps_the_port_and_a_pulled_cable_is_made_good_at_the_next_exchange) {
  orbit_rig rig({"--silent", "r/od/shipm"}, 200, line_link::serial);
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "A timeout occured while communicating to the ACU!");
  satellite_setting back;
  rig.driver().get_satellite(back);
  rig.controller.cable().pull();
  EXPECT_EQ(acu_failure_of([&] { rig.driver().get_satellite(back); }).first, "The connection was terminated");
  rig.controller.cable().plug();
  // The port is opened again by an exchange, so the test keeps trying until one finds the cable's
  // ends back in place.
  EXPECT_TRUE(tarv::testing::eventually(
      [&] { return acu_failure_of([&] { rig.driver().get_satellite(back); }).first.empty(); }));
  // The time-out before the pull and the tries after it must not show up as further hangups.
  EXPECT_EQ(rig.sim.count("hangup"), 1u);
}

}  // namespace
