// The Seatel driver against the Seatel controller simulator over real TCP
// on loopback (each operation on a connection of its own) and over a serial
// line (a null modem of pseudo-terminals, the port open throughout): the
// controller's units on the wire, the read-back verification and every
// failure kind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/posix/error.h"
#include "daemon/acu/errors.h"
#include "daemon/acu/seatel/seatel_acu.h"
#include "tests/support/acu_failure.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/eventually.h"
#include "tests/support/line_controller.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace kvnd::acu;
using tarv::testing::acu_failure_of;
using tarv::testing::acu_simulator;
using tarv::testing::line_controller;
using tarv::testing::line_link;
using testing::ElementsAre;
using testing::HasSubstr;

// A started Seatel driver talking to a simulator run with args.
struct seatel_rig {
  // The driver is configured from the running simulator's channel and then started. Options follow
  // a bar, as in "<channel> 200|novalidate"; without options the bar is left out too.
  explicit seatel_rig(std::vector<std::string> args, const std::string& options = "", int timeout_ms = 1000,
                      line_link link = line_link::tcp)
      : controller(TARV_SEATEL_SIM, std::move(args), link), sim(controller.sim()), driver(new seatel_acu) {
    driver->configure(controller.channel() + " " + std::to_string(timeout_ms) + (options.empty() ? "" : "|" + options));
    driver->start();
  }
  // Stops the driver before the members are destroyed, while the simulator can still record the
  // end of the link.
  ~seatel_rig() { driver->stop(); }

  acu_status poll() {
    acu_status status;
    driver->poll({}, status);
    return status;
  }

  // The simulator must outlive the driver and sim refers into controller, so the order of these
  // members matters.
  line_controller controller;
  acu_simulator& sim;
  device_ptr driver;
};

// For failures that must read the same on both links, although TCP closes its connection after an
// operation and the serial port stays open.
const line_link both_links[] = {line_link::tcp, line_link::serial};

// The heading has a fraction because the controller reports tenths: 123.4 degrees reads as
// 123400000.
const std::vector<std::string> anchored = {"--route", "51.5,-0.1", "--speed", "0", "--heading", "123.4"};

// The frequency is deliberately no whole number of megahertz, so the tests show that 1234567890
// goes out and comes back as 1234.
satellite_setting east_13() {
  satellite_setting s;
  s.longitude = 13000000;
  s.frequency = 1234567890;
  s.bandwidth = 2500000;
  s.polarization = 2;
  return s;
}

TEST(seatel_with_simulator, poll_reads_position_heading_and_status_on_one_connection) {
  seatel_rig rig(anchored);
  const acu_status status = rig.poll();
  EXPECT_EQ(status.latitude, 51500000);
  EXPECT_EQ(status.longitude, -100000);
  EXPECT_EQ(status.heading, 123400000);
  EXPECT_EQ(status.state, acu_state::tracking);
  EXPECT_FALSE(status.satellite_known);
  const std::vector<std::string> one_connection = {"connect", "recv ?@", "recv H", "recv S", "disconnect"};
  // The driver closes the connection at the end of the poll, but the simulator may record that a
  // little later, so the transcript is awaited and not compared at once.
  EXPECT_TRUE(tarv::testing::eventually([&] { return rig.sim.transcript() == one_connection; }))
      << testing::PrintToString(rig.sim.transcript());
}

// The route runs east along the equator, so the longitude grows while the heading stays at 90
// degrees. The high speed makes the movement visible within the wait.
TEST(seatel_with_simulator, the_position_moves_along_the_route) {
  seatel_rig rig({"--route", "0,0;0,10", "--speed", "100000", "--no-loop"});
  const acu_status first = rig.poll();
  EXPECT_TRUE(tarv::testing::eventually([&] { return rig.poll().longitude > first.longitude; }));
  EXPECT_EQ(rig.poll().heading, 90000000);
}

TEST(seatel_with_simulator, status_follows_the_schedule) {
  struct schedule_case {
    const char* schedule;
    const char* options;
    acu_state state;
  };
  // An entry names a condition, its start and its length. The first four are in force from the
  // beginning; failure@500+10 lies ahead when the poll is made, so the state is still tracking.
  // The option ignore_error turns the same failure into tracking.
  const schedule_case cases[] = {
      {"blockage@0+1000", "", acu_state::blockage}, {"searching@0+1000", "", acu_state::searching},
      {"failure@0+1000", "", acu_state::failure},   {"failure@0+1000", "ignore_error", acu_state::tracking},
      {"failure@500+10", "", acu_state::tracking},
  };
  for (const schedule_case& c : cases) {
    SCOPED_TRACE(c.schedule + std::string(" ") + c.options);
    std::vector<std::string> args = anchored;
    args.insert(args.end(), {"--schedule", c.schedule});
    seatel_rig rig(args, c.options);
    EXPECT_EQ(rig.poll().state, c.state);
  }
}

TEST(seatel_with_simulator, set_satellite_sends_the_controller_units_and_verifies_them) {
  seatel_rig rig(anchored);
  satellite_setting s = east_13();
  // A word that only contains the option loses its first nine characters.
  s.options = "rfselect=^0011 lnbv=18 xrfselect=7";
  rig.driver->set_satellite(s);
  // Four settings, then the option texts, then the verification: longitude in two registers,
  // polarization, and frequency in two registers. The bandwidth is not read back here.
  EXPECT_THAT(rig.sim.commands(), ElementsAre("T3470", "mW004", "c1234", "d2500", "^0011", "=7", "mh999", "mi999",
                                              "mW999", "mq999", "mr999"));
  EXPECT_EQ(rig.sim.count("connect"), 1u);

  satellite_setting back;
  rig.driver->get_satellite(back);
  // The values come back in the controller's units and not in those of the setting: 3470 is the
  // westward count for 13 degrees east, 1234 is in megahertz and 2500 in kilohertz.
  EXPECT_EQ(back.longitude, 3470);
  EXPECT_EQ(back.polarization, 2u);
  EXPECT_EQ(back.frequency, 1234);
  EXPECT_EQ(back.bandwidth, 2500);
}

TEST(seatel_with_simulator, west_and_horizontal_settings_read_back) {
  seatel_rig rig(anchored);
  satellite_setting s = east_13();
  s.longitude = -50000000;
  s.polarization = 1;
  rig.driver->set_satellite(s);
  satellite_setting back;
  rig.driver->get_satellite(back);
  // 50 degrees west is 500 tenths in the westward count.
  EXPECT_EQ(back.longitude, 500);
  EXPECT_EQ(back.polarization, 1u);
}

// The simulator accepts the longitude but does not keep it. The first round sends all four
// settings; after each mismatch the longitude alone is sent again and read back. The fourth send
// is the last and is not followed by a read, which makes 13 commands in all.
TEST(seatel_with_simulator, a_longitude_that_does_not_read_back_is_sent_four_times_then_fails) {
  seatel_rig rig({"--stuck", "T"});
  EXPECT_EQ(acu_failure_of([&] { rig.driver->set_satellite(east_13()); }),
            std::make_pair(std::string("Parameter set/get verify failed"), 9));
  EXPECT_THAT(rig.sim.commands(), ElementsAre("T3470", "mW004", "c1234", "d2500", "mh999", "mi999", "T3470", "mh999",
                                              "mi999", "T3470", "mh999", "mi999", "T3470"));
  EXPECT_TRUE(tarv::testing::eventually([&] { return rig.sim.count("disconnect") == 1; }))
      << "the failed operation still closes its connection";
}

// The same stuck controller as above now goes unnoticed: novalidate leaves out the register reads,
// so there is no mismatch to act on.
TEST(seatel_with_simulator, without_validation_nothing_is_read_back) {
  seatel_rig rig({"--stuck", "T"}, "novalidate");
  rig.driver->set_satellite(east_13());
  EXPECT_THAT(rig.sim.commands(), ElementsAre("T3470", "mW004", "c1234", "d2500"));
}

TEST(seatel_with_simulator, refused_settings_name_the_setting) {
  struct refusal_case {
    const char* prefix;
    const char* failure;
  };
  // The prefix mW0 matches the command that sets the polarization, mW004, but not mW999, which
  // reads it.
  const refusal_case cases[] = {
      {"T", "Failed to set Longitude"},
      {"mW0", "Failed to set Polarity"},
      {"c", "Failed to set Frequency"},
      {"d", "Failed to set Bandwidth"},
  };
  for (const line_link link : both_links) {
    for (const refusal_case& c : cases) {
      SCOPED_TRACE(c.prefix + std::string(link == line_link::tcp ? " tcp" : " serial"));
      seatel_rig rig({"--refuse", c.prefix}, "", 1000, link);
      EXPECT_EQ(acu_failure_of([&] { rig.driver->set_satellite(east_13()); }),
                std::make_pair(std::string(c.failure), 9));
    }
  }
}

// H and @ are the characters for 0x48 and 0x40, so without the inserted \x01 this would be a
// normal status reply. The stray byte fails the whole poll, and the connection is closed all the
// same.
TEST(seatel_with_simulator, a_corrupt_reply_is_rejected_and_quoted) {
  seatel_rig rig({"--corrupt", "S"});
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }), std::make_pair(std::string("Corrupt response 'S\x01H@@@\r'"), 8));
  EXPECT_TRUE(tarv::testing::eventually([&] { return rig.sim.count("disconnect") == 1; }));
}

TEST(seatel_with_simulator, a_register_read_that_is_not_answered_names_the_register) {
  struct register_case {
    const char* prefix;
    const char* failure;
  };
  // The rows follow the order in which get_satellite reads the registers. The prefix mW9 picks out
  // the read of the polarization. A failed read has code 8, a refused setting 9.
  const register_case cases[] = {
      {"mh", "Invalid response while reading MSB Satellite Longitude"},
      {"mi", "Invalid response while reading LSB Satellite Longitude"},
      {"mW9", "Invalid ACU response: getPolang()"},
      {"mq", "Invalid response while reading MSB frequency"},
      {"mr", "Invalid response while reading LSB frequency"},
      {"ms", "Invalid response while reading MSB baud rate"},
      {"mt", "Invalid response while reading LSB baud rate"},
  };
  for (const line_link link : both_links) {
    for (const register_case& c : cases) {
      SCOPED_TRACE(c.prefix + std::string(link == line_link::tcp ? " tcp" : " serial"));
      seatel_rig rig({"--refuse", c.prefix}, "", 1000, link);
      satellite_setting back;
      EXPECT_EQ(acu_failure_of([&] { rig.driver->get_satellite(back); }), std::make_pair(std::string(c.failure), 8));
    }
  }
}

TEST(seatel_with_simulator, no_reply_is_a_timeout) {
  // The short time-out keeps the two failing polls quick.
  seatel_rig rig({"--silent", "H"}, "", 200);
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }),
            std::make_pair(std::string("A timeout occured while communicating to the ACU!"), -1));
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "A timeout occured while communicating to the ACU!")
      << "the next operation starts on a new connection";
  // Each poll connects anew, so a late answer to the first cannot be taken for an answer to the
  // second.
  EXPECT_EQ(rig.sim.count("connect"), 2u);
}

TEST(seatel_with_simulator, a_controller_that_is_not_there_is_a_system_error) {
  device_ptr driver(new seatel_acu);
  {
    acu_simulator gone(TARV_SEATEL_SIM, {});
    driver->configure(gone.tcp_config());
  }
  // Over TCP starting does not connect, so it succeeds without a controller, and the failure
  // belongs to the first poll.
  driver->start();
  acu_status status;
  try {
    driver->poll({}, status);
    FAIL() << "poll succeeded";
  } catch (const posix::error& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("Connection refused"));
  }
}

TEST(seatel_with_simulator, a_new_configuration_takes_effect_on_the_next_operation) {
  seatel_rig rig(anchored);
  acu_simulator other(TARV_SEATEL_SIM, {"--route", "-33.75,18.5", "--speed", "0"});
  rig.driver->configure(other.tcp_config());
  EXPECT_EQ(rig.poll().latitude, -33750000);
  // The first simulator never saw a connection: starting makes none, and the new configuration was
  // in place before the first operation.
  EXPECT_TRUE(rig.sim.transcript().empty());
}

TEST(seatel_on_serial_line, polls_points_and_reads_back_with_the_exchanges_of_tcp_on_one_open_port) {
  seatel_rig rig(anchored, "", 1000, line_link::serial);
  const acu_status status = rig.poll();
  EXPECT_EQ(status.latitude, 51500000);
  EXPECT_EQ(status.longitude, -100000);
  EXPECT_EQ(status.heading, 123400000);
  EXPECT_EQ(status.state, acu_state::tracking);
  satellite_setting s = east_13();
  s.options = "rfselect=^0011";
  rig.driver->set_satellite(s);
  satellite_setting back;
  rig.driver->get_satellite(back);
  EXPECT_EQ(back.longitude, 3470);
  EXPECT_EQ(back.polarization, 2u);
  EXPECT_EQ(back.frequency, 1234);
  EXPECT_EQ(back.bandwidth, 2500);
  EXPECT_EQ(rig.poll().heading, 123400000);
  // One open serves four operations. The five reads after ^0011 are the verification; the seven
  // after them are get_satellite, which also reads ms999 and mt999 for the bandwidth.
  EXPECT_THAT(rig.sim.transcript(),
              ElementsAre("open", "recv ?@", "recv H", "recv S", "recv T3470", "recv mW004", "recv c1234", "recv d2500",
                          "recv ^0011", "recv mh999", "recv mi999", "recv mW999", "recv mq999", "recv mr999",
                          "recv mh999", "recv mi999", "recv mW999", "recv mq999", "recv mr999", "recv ms999",
                          "recv mt999", "recv ?@", "recv H", "recv S"));
}

// Each block has a rig of its own, so each failure starts with a newly opened port.
TEST(seatel_on_serial_line, failures_end_the_operation_and_leave_the_port_open) {
  {
    seatel_rig rig({"--silent", "H"}, "", 200, line_link::serial);
    EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "A timeout occured while communicating to the ACU!");
    EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "A timeout occured while communicating to the ACU!");
    // The second poll begins again with the position on the same port, with no close or open
    // between the two.
    EXPECT_THAT(rig.sim.transcript(), ElementsAre("open", "recv ?@", "recv H", "recv ?@", "recv H"));
  }
  {
    seatel_rig rig({"--corrupt", "S"}, "", 1000, line_link::serial);
    EXPECT_EQ(acu_failure_of([&] { rig.poll(); }), std::make_pair(std::string("Corrupt response 'S\x01H@@@\r'"), 8));
  }
  {
    seatel_rig rig({"--stuck", "T"}, "", 1000, line_link::serial);
    EXPECT_EQ(acu_failure_of([&] { rig.driver->set_satellite(east_13()); }),
              std::make_pair(std::string("Parameter set/get verify failed"), 9));
    // The same number of commands as over TCP: four sends of the longitude, three other settings
    // and three pairs of reads.
    EXPECT_EQ(rig.sim.commands().size(), 13u);
  }
}

// The controller greets once, at power-up: a port opened again later hears
// no greeting, which costs the driver one time-out and no failure.
TEST(seatel_on_serial_line, a_port_opened_again_needs_no_greeting) {
  seatel_rig rig(anchored, "", 200, line_link::serial);
  rig.driver->stop();
  rig.driver->start();
  EXPECT_EQ(rig.poll().latitude, 51500000);
}

TEST(seatel_on_serial_line, a_controller_switched_off_times_out_and_answers_again_once_it_is_back) {
  seatel_rig rig(anchored, "", 200, line_link::serial);
  rig.poll();
  rig.sim.switch_off();
  // A silent controller on a serial line looks like a slow one: the port itself is intact, so this
  // is a time-out and not a lost connection.
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "A timeout occured while communicating to the ACU!");
  rig.sim.switch_on();
  // Its power-up greeting may meet a poll on the way and spoil that one.
  EXPECT_TRUE(tarv::testing::eventually([&] { return acu_failure_of([&] { rig.poll(); }).first.empty(); }));
  // The simulator opens its end once at the start and once when it is switched back on.
  EXPECT_EQ(rig.sim.count("open"), 2u);
}

TEST(seatel_on_serial_line, a_pulled_cable_is_a_lost_connection_and_the_port_opens_again_once_it_is_back) {
  seatel_rig rig(anchored, "", 200, line_link::serial);
  rig.poll();
  rig.controller.cable().pull();
  // A pulled cable is reported at the next poll as a lost connection, unlike a controller that is
  // merely switched off.
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first, "The connection was terminated");
  // Both ends closed, the ptys' numbers are free, and soon other programs'
  // ptys: the cable's ends must not lead to them.
  ASSERT_TRUE(tarv::testing::eventually([&] { return rig.sim.count("hangup") == 1; }));
  // Two new pairs take up the numbers that have just become free and hold them to the end of the
  // test. If the cable's end still led to an old number, the next poll would open a stranger's
  // terminal instead of failing.
  const tarv::testing::pty_pair taken[2];
  // While the cable is out, its end does not exist as a path. The driver reports the system's
  // error for that, with the path in front and the error number 2 behind.
  EXPECT_EQ(acu_failure_of([&] { rig.poll(); }).first,
            rig.controller.cable().unit_end() + ": No such file or directory (2)");
  rig.controller.cable().plug();
  // Each try opens the port again if it can, so polling recovers without a stop and start of the
  // driver.
  EXPECT_TRUE(tarv::testing::eventually([&] { return acu_failure_of([&] { rig.poll(); }).first.empty(); }));
  EXPECT_TRUE(tarv::testing::eventually([&] { return rig.sim.count("open") == 2; }));
  // The failed tries while the cable was out add no further hangup.
  EXPECT_EQ(rig.sim.count("hangup"), 1u);
}

}  // namespace
