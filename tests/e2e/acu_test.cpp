// tarvd as a sandboxed unit with antenna controllers on the test's side of
// the link (the Orbit and VEXA simulators, a real SNMPv3 agent): the
// antenna manager's commands over the wire, the drivers reaching the
// controllers through the unit's network, and failures answered without
// the daemon stopping.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/mcmd/catalogue.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;

// Most significant byte first: 3 becomes 00 00 00 03.
bytes u32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
// A string travels as its size and then its characters, so an empty one is four zero bytes.
bytes with_length(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + text(s); }

// The body of the set command 0xE7 and the answer to the query 0xE8 share this layout, so a test
// can compare what it reads back with what it sent.
bytes acu_settings(const std::string& type, const std::string& config, std::uint32_t band, std::uint32_t backup) {
  return with_length(type) + with_length(config) + u32(band) + u32(backup);
}

class acu_unit : public testing::Test {
 protected:
  // The controller listens on every address of the test's namespace, the
  // unit's link end among them.
  acu_simulator orbit{TARV_ORBIT_SIM, {"--inertial-time", "0"}, net::ipv4::any()};
  // Declared after the simulator, so that the simulator is up before the unit starts and is
  // destroyed after it.
  unit u;

  std::string orbit_config() const {
    return "tcp " + u.peer_address().to_string() + " " + std::to_string(orbit.endpoint().port) + " 1000";
  }
};

// An empty type is refused before anything is stored, the band and backup
// beam of the factory defaults included.
TEST_F(acu_unit, factory_defaults_have_no_antenna_controller) {
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("", "", 0, 0));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("", "tcp 1.2.3.4 5", 1, 1)),
            with_length("Invalid ACU type!"));
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("", "", 0, 0));
}

TEST_F(acu_unit, the_set_command_brings_the_driver_up_and_down_over_the_link) {
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("AL-7X", orbit_config(), 3, 1)), with_length(""));
  EXPECT_TRUE(eventually([&] { return orbit.count("connect") == 1; })) << "the persistent channel connects";
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("AL-7X", orbit_config(), 3, 1));

  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("orbit", "x", 0, 0)), with_length("Invalid ACU type!"));
  EXPECT_TRUE(eventually([&] { return orbit.count("disconnect") == 1; })) << "the old driver is stopped";
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("AL-7X", orbit_config(), 3, 1));
}

TEST_F(acu_unit, configuration_failures_are_answered_and_the_unit_runs_on) {
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("al-7x", "tcp 10.0.0 4002", 2, 0)),
            with_length("Invalid IP Address"));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("al-7x", "tcp 10.0.0.1", 2, 0)),
            with_length("Invalid port"));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("al-7x", orbit_config() + "|fast", 2, 0)),
            with_length("unexpected options in configuration string"));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("al-7x", "udp 10.0.0.1 4002", 2, 0)),
            with_length("Invalid communications type specified!"));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("al-7x", orbit_config(), 2, 0)), with_length(""))
      << "the driver that failed is started with its next configuration";
  EXPECT_TRUE(eventually([&] { return orbit.count("connect") == 1; }));
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("al-7x", orbit_config(), 2, 0));
}

TEST_F(acu_unit, saved_settings_are_written_and_a_revert_applies_the_active_file) {
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("seatel", "tcp 10.0.0.9 4001|novalidate", 1, 1)),
            with_length(""));
  EXPECT_EQ(u.call(code::configuration, hex("00 00 00 00")), bytes{});
  const std::string saved = read_file(u.state().file("tarvd-active.conf"));
  EXPECT_THAT(saved, testing::HasSubstr("ACU-TYPE#0=seatel\r\n"));
  EXPECT_THAT(saved, testing::HasSubstr("ACU-CONFIG#0=tcp 10.0.0.9 4001|novalidate\r\n"));
  EXPECT_THAT(saved, testing::HasSubstr("ACU-FREQBANDS#0=1\r\n"));
  EXPECT_THAT(saved, testing::HasSubstr("ACU-BACKUPBEAM#0=1\r\n"));

  u.state().write("tarvd-active.conf", "ACU-TYPE#0=al-7x\r\nACU-CONFIG#0=" + orbit_config() +
                                           "\r\nACU-FREQBANDS#0=2\r\nACU-BACKUPBEAM#0=0\r\n");
  EXPECT_EQ(u.call(code::configuration, hex("00 00 00 01")), bytes{});
  EXPECT_TRUE(eventually([&] { return orbit.count("connect") == 1; })) << "the reload starts the new driver";
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("al-7x", orbit_config(), 2, 0));
}

TEST(acu_unit_with_vexa, the_driver_negotiates_over_the_link_and_bad_configurations_are_answered) {
  acu_simulator vexa{TARV_VEXA_SIM, {"--highest-version", "2"}, net::ipv4::any()};
  unit u;
  const std::string config =
      "udp " + u.peer_address().to_string() + " " + std::to_string(vexa.endpoint().port) + " 1000";
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("VEXA", config, 3, 1), 5s), with_length(""));
  ASSERT_FALSE(vexa.commands().empty());
  EXPECT_EQ(vexa.commands().front(), "0 2 26 \\x00\\x01Korvane,TARV,n/a,n/a,n/a");
  EXPECT_THAT(u.event_texts(), testing::Contains("VEXA version negotiation-set to version:  1"));

  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("VEXA", "tcp 10.0.0.1 4003", 3, 1), 5s),
            with_length("Invalid VEXA interface"));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("VEXA", "udp 10.0.0.1", 3, 1), 5s),
            with_length("Invalid port"));
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("VEXA", "udp 10.0.0.1", 3, 1))
      << "the configuration the driver refused";
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("VEXA", config, 3, 1), 5s), with_length(""));
}

TEST(acu_unit_with_snmp_agent, every_configuration_raises_the_boot_counter_in_the_working_directory) {
  unit u;
  const snmp_agent agent({}, "udp:161");
  const std::string config = snmp_agent::config(u.peer_address().to_string());
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("slb-stx", config, 2, 0)), with_length(""));
  EXPECT_EQ(read_file(u.state().file("work/snmpv3_boot_counter")), "snmpGet 1\n");
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("slb-stx", "10.0.0.1 tarvtest \"a\"", 2, 0)),
            with_length("Invalid Format!"));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("slb-stx", "10.0.0.300 tarvtest \"a\" \"b\"", 2, 0)),
            with_length("Invalid IP Address"));
  EXPECT_EQ(u.call(code::set_acu_configuration, acu_settings("slb-stx", config, 2, 0)), with_length(""));
  EXPECT_EQ(read_file(u.state().file("work/snmpv3_boot_counter")), "snmpGet 2\n");
  EXPECT_EQ(u.call(code::read_acu_configuration), acu_settings("slb-stx", config, 2, 0));
}

}  // namespace
