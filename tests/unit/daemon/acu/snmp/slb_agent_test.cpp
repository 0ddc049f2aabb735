// The SLB driver against a real SNMPv3 agent, net-snmp's snmpd, on UDP port
// 161 of the test's own network namespace: the texts it sets, the values
// it reads, the failures of the agent and of the driver's own checks, and
// the boot counter kept in the working directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "daemon/acu/acu_manager.h"
#include "daemon/acu/errors.h"
#include "daemon/acu/snmp/slb_acu.h"
#include "tests/support/acu_failure.h"
#include "tests/support/main_loop.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/working_directory.h"

namespace {

using namespace kvnd::acu;
using tarv::testing::acu_failure_of;
using tarv::testing::read_file;
using tarv::testing::snmp_agent;
using tarv::testing::working_directory;
using testing::ElementsAre;

// The tests append texts such as " 13.00" to these and compare whole transcript lines, so the
// spelling, leading dot and closing .0 included, must match what the agent records.
const std::string longitude_oid = ".1.3.6.1.4.1.1489.318.1.1.1.1.4.1.0";
const std::string polarization_oid = ".1.3.6.1.4.1.1489.318.1.1.1.1.2.3.4.1.0";
const std::string frequency_oid = ".1.3.6.1.4.1.1489.318.1.1.1.1.1.1.1.1.0";
const std::string position_oid = ".1.3.6.1.4.1.1489.318.1.1.1.2.15.0";
const std::string heading_oid = ".1.3.6.1.4.1.1489.318.1.1.2.35.0";

// A route of one point at speed 0 holds the readings still: 51.5 is polled as latitude 51500000,
// -0.1 as longitude -100000 and 230 as heading 230000000.
const std::vector<std::string> anchored = {"--route", "51.5,-0.1", "--speed", "0", "--heading", "230"};

// The sets the agent received, without the reads that go with them.
std::vector<std::string> sets(const snmp_agent& agent) {
  std::vector<std::string> found;
  for (const std::string& line : agent.transcript()) {
    // With start position 0, rfind can match only at the beginning of the line, so this is a
    // prefix test. Dropping the four characters of "set " leaves the object identifier, a space
    // and the text written.
    if (line.rfind("set ", 0) == 0) found.push_back(line.substr(4));
  }
  return found;
}

// A configured SLB driver in a private working directory.
class slb_with_agent : public testing::Test {
 protected:
  slb_acu& driver() { return static_cast<slb_acu&>(*owner); }
  acu_status poll() {
    // A fresh status for each call, so no field can carry over from an earlier poll and hide a
    // value the driver failed to store.
    acu_status status;
    driver().poll({true, 50}, status);
    return status;
  }
  satellite_setting pointed() {
    satellite_setting s;
    // Bandwidth and options start with values the driver must replace, so a test can tell that
    // get_satellite() clears them rather than leaving them alone.
    s.bandwidth = 7;
    s.options = "x";
    driver().get_satellite(s);
    return s;
  }

  // Members are built in this order and destroyed in reverse, so the private directory is there
  // before the agent and the driver and outlasts both. The boot counter is found by a relative
  // path, which makes this order matter.
  working_directory here;
  snmp_agent agent{anchored};
  device_ptr owner{new slb_acu};

  // This is the first configuration in each test, so a test body starts with the boot counter
  // already at 1.
  void SetUp() override { driver().configure(snmp_agent::config()); }
};

// Angles are in millionths of a degree and the frequency in millionths of the unit sent: 13000000
// is written as 13.00. Polarization 1 is written as 90.00 and 2 as 0.00. The bandwidth and options
// have no object of their own, and the tests expect no set for them.
satellite_setting satellite(std::int32_t longitude, std::int32_t frequency, std::uint32_t polarization) {
  satellite_setting s;
  s.longitude = longitude;
  s.frequency = frequency;
  s.bandwidth = 2500000;
  s.polarization = polarization;
  s.options = "ignored";
  return s;
}

TEST_F(slb_with_agent, set_satellite_writes_longitude_polarization_and_frequency_as_decimal_texts) {
  driver().set_satellite(satellite(13000000, 1234567890, 1));
  // ElementsAre also fixes the order and rules out a fourth set. The frequency is rounded to two
  // decimals: 1234567890 is 1234.56789, sent as 1234.57.
  EXPECT_THAT(sets(agent),
              ElementsAre(longitude_oid + " 13.00", polarization_oid + " 90.00", frequency_oid + " 1234.57"));
  driver().set_satellite(satellite(-50000000, 11000000, 2));
  EXPECT_EQ(agent.value("satellite-longitude"), "-50.00");
  EXPECT_EQ(agent.value("polarization"), "0.00");
  EXPECT_EQ(agent.value("tracking-frequency"), "11.00");

  // The texts just written are read back and scaled up again: "-50.00" becomes -50000000, and
  // "0.00" becomes polarization 2.
  const satellite_setting back = pointed();
  EXPECT_EQ(back.longitude, -50000000);
  EXPECT_EQ(back.polarization, 2u);
  EXPECT_EQ(back.frequency, 11000000);
  EXPECT_EQ(back.bandwidth, 0);
  EXPECT_EQ(back.options, "");
}

TEST_F(slb_with_agent, poll_reads_position_then_heading) {
  const acu_status status = poll();
  EXPECT_EQ(status.latitude, 51500000);
  EXPECT_EQ(status.longitude, -100000);
  EXPECT_EQ(status.heading, 230000000);
  EXPECT_EQ(status.state, acu_state::tracking);
  // A poll makes two reads, neither of them of the satellite, so the driver must not claim to know
  // where the antenna points.
  EXPECT_FALSE(status.satellite_known);
  EXPECT_THAT(agent.transcript(), ElementsAre("get " + position_oid, "get " + heading_oid));

  // Southern and eastern coordinates check that the sign belongs to each half of the text and that
  // four decimals survive exactly: -33.8568 becomes -33856800.
  agent.set_value("position", "-33.8568,151.2153");
  agent.set_value("heading", "not a number");
  const acu_status sydney = poll();
  EXPECT_EQ(sydney.latitude, -33856800);
  EXPECT_EQ(sydney.longitude, 151215300);
  EXPECT_EQ(sydney.heading, 0) << "text that is not a number reads as 0";
}

TEST_F(slb_with_agent, a_position_without_a_comma_is_invalid_data) {
  agent.set_value("position", "51.5 -0.1");
  EXPECT_EQ(acu_failure_of([&] { poll(); }), std::make_pair(std::string("Invalid data gotten"), 8));
  // The position is read and split at its comma first, so its failure ends the poll before the
  // heading is requested.
  EXPECT_THAT(agent.transcript(), ElementsAre("get " + position_oid)) << "the heading is not read";
}

TEST_F(slb_with_agent, polarization_reads_as_horizontal_at_90_and_vertical_at_0) {
  // The text is compared as a number, without tolerance: "90" and "90.00" are equal, while
  // "90.000001" is neither value and gives 0. "garbled" reads as 0 and so counts as vertical, as
  // does "-0".
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"90", 1}, {"90.00", 1}, {"0.00", 2}, {"-0", 2}, {"garbled", 2}, {"45.00", 0}, {"90.000001", 0}, {"270", 0},
  };
  for (const auto& [text, polarization] : cases) {
    agent.set_value("polarization", text);
    EXPECT_EQ(pointed().polarization, polarization) << text;
  }
}

TEST_F(slb_with_agent, a_polarization_of_none_fails_after_the_longitude_was_set) {
  EXPECT_EQ(acu_failure_of([&] { driver().set_satellite(satellite(13000000, 1234567890, 0)); }),
            std::make_pair(std::string("Failed to set Polarity"), 9));
  // The polarization is checked only after the longitude has been written, so a failed call leaves
  // the agent with the new longitude and the old polarization and frequency.
  EXPECT_THAT(sets(agent), ElementsAre(longitude_oid + " 13.00"));
}

TEST_F(slb_with_agent, a_wrong_pass_phrase_fails_every_request_with_the_library_reason) {
  driver().configure(snmp_agent::config("127.0.0.1", "wrong-pass-phrase"));
  const std::string reason = "Authentication failure (incorrect password, community or key)";
  EXPECT_EQ(acu_failure_of([&] { poll(); }).first, "snmpGet failure: " + reason);
  // Polarization 1 is valid here, so the failure can come only from the agent's refusal and not
  // from the driver's own check.
  EXPECT_EQ(acu_failure_of([&] { driver().set_satellite(satellite(0, 0, 1)); }).first, "snmpSet failure: " + reason);
  // A request that fails authentication leaves no line in the transcript, for reads and sets
  // alike.
  EXPECT_THAT(agent.transcript(), testing::IsEmpty());

  driver().configure(snmp_agent::config());
  EXPECT_EQ(poll().heading, 230000000) << "the right pass phrase is taken at once";
}

TEST_F(slb_with_agent, an_agent_that_does_not_answer_times_out) {
  // The agent does not answer at this other loopback address, so the request waits out its time
  // instead of being refused.
  driver().configure(snmp_agent::config("127.0.0.2"));
  EXPECT_EQ(acu_failure_of([&] { poll(); }).first, "snmpGet failure: Timeout");
}

TEST_F(slb_with_agent, every_configuration_raises_the_boot_counter_in_the_working_directory) {
  // SetUp() made the one configuration counted here.
  EXPECT_EQ(read_file("snmpv3_boot_counter"), "snmpGet 1\n");
  driver().configure(snmp_agent::config());
  driver().configure(snmp_agent::config());
  EXPECT_EQ(read_file("snmpv3_boot_counter"), "snmpGet 3\n") << "two configurations raise it by two";
  EXPECT_EQ(poll().latitude, 51500000);

  // Only the driver's own entry may change: 41 becomes 42, while the line of the other engine
  // keeps its place and count.
  here.dir().write("snmpv3_boot_counter", "other 7\nsnmpGet 41\n");
  driver().configure(snmp_agent::config());
  EXPECT_EQ(read_file("snmpv3_boot_counter"), "other 7\nsnmpGet 42\n");
  EXPECT_EQ(poll().heading, 230000000);

  // One quoted pass phrase is too few. The string is parsed before the counter is raised, so the
  // file stays at 42.
  EXPECT_EQ(acu_failure_of([&] { driver().configure("127.0.0.1 tarvtest \"a\""); }).first, "Invalid Format!");
  EXPECT_EQ(read_file("snmpv3_boot_counter"), "other 7\nsnmpGet 42\n") << "a rejected string raises nothing";
  here.dir().write("snmpv3_boot_counter", "snmpGet many\n");
  EXPECT_EQ(acu_failure_of([&] { driver().configure(snmp_agent::config()); }).first,
            "Malformed boot counter file snmpv3_boot_counter at line 1");
}

TEST_F(slb_with_agent, the_antenna_manager_drives_the_controller) {
  // Once built, the manager is used only inside loop.call(), its destruction included.
  tarv::testing::main_loop loop;
  auto manager = std::make_unique<kvnd::acu_manager>();
  loop.call([&] {
    manager->set_state(kvnd::lifecycle::running);
    manager->apply("SLB-STX", snmp_agent::config(), 2, 1);
  });
  EXPECT_TRUE(loop.call([&] { return manager->ready(); }));
  const acu_status status = loop.call([&] {
    acu_status s;
    manager->require_device().poll({}, s);
    manager->require_device().set_satellite(satellite(-30000000, 1500000000, 2));
    return s;
  });
  EXPECT_EQ(status.heading, 230000000);
  EXPECT_EQ(agent.value("satellite-longitude"), "-30.00");
  // The manager creates a driver of its own beside the fixture's. Both count under the same name
  // in the same directory, so its configuration is the second.
  EXPECT_EQ(read_file("snmpv3_boot_counter"), "snmpGet 2\n");

  // The exception is caught inside the call and handed out as text; an empty string would mean
  // that the configuration was accepted.
  EXPECT_EQ(loop.call([&] {
    try {
      manager->apply("SLB-STX", "127.0.0.1 tarvtest", 2, 1);
    } catch (const std::exception& failure) {
      return std::string(failure.what());
    }
    return std::string();
  }),
            "Invalid Format!");
  // A failed apply() does not fall back to the driver that worked before.
  EXPECT_FALSE(loop.call([&] { return manager->ready(); }));
  loop.call([&] {
    manager->set_state(kvnd::lifecycle::stopping);
    manager->stop();
    manager.reset();
  });
}

}  // namespace
