// The command catalogue against the protocol's own table: each name has the
// number the protocol gives it (the one place outside the catalogue where
// the numbers are written), each code the unit answers is listed once with
// its class, and the commands that reach beyond the running unit's settings
// are the system class.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"

namespace {

namespace mc = kvnd::multicommand;
namespace code = kvnd::multicommand::code;
using mc::command_class;

// Holds the command catalogue to hand-written tables, first number by number and then class by
// class. Each row pairs a catalogue constant with a literal, so a constant that drifts fails
// against its own row. The same rows then serve as the expected membership of the catalogue's
// command lists. The class tests walk the unit's list twice: once to separate the system commands
// from the rest, and once to split that rest into commands that change state and commands that
// only read. The tests share constant data only, so they can run in any order.
struct pinned {
  // Printed when a check fails and compared with nothing, so a misspelt name would mislead the
  // reader of a failure but would not cause one.
  const char* name;
  // Taken from the catalogue, while number is typed in by hand. Writing number in terms of the
  // constant would make the comparison prove nothing.
  std::uint16_t code;
  // Sixteen bits are needed: 0x401 and the numbers from 0x8000 up do not fit in one byte.
  std::uint16_t number;
};

// By owner, as the protocol's catalogue lists them; codes in one row share a
// handler.
const pinned unit_numbers[] = {
    {"configuration", code::configuration, 0xE3},
    {"read_network_configuration", code::read_network_configuration, 0x01},
    {"read_network_configuration_alias", code::read_network_configuration_alias, 0xEF},
    {"set_network_configuration", code::set_network_configuration, 0xEE},
    {"set_network_configuration_acknowledged", code::set_network_configuration_acknowledged, 0x401},
    {"reset", code::reset, 0x09},
    {"reset_by_value", code::reset_by_value, 0xE2},
    {"save_to_flash", code::save_to_flash, 0x0A},
    {"identity", code::identity, 0x0B},
    {"set_skm_address", code::set_skm_address, 0x13},
    {"version", code::version, 0x18},
    {"read_ethernet_address", code::read_ethernet_address, 0x1C},
    {"set_skm_value", code::set_skm_value, 0x23},
    {"version_level", code::version_level, 0xC8},
    {"read_time_settings", code::read_time_settings, 0xCB},
    {"set_management_network_identifier", code::set_management_network_identifier, 0xD5},
    {"read_management_network_identifier", code::read_management_network_identifier, 0xD6},
    {"set_management_multicast_group", code::set_management_multicast_group, 0xD7},
    {"read_management_multicast_group", code::read_management_multicast_group, 0xD8},
    {"set_time_settings", code::set_time_settings, 0xD9},
    {"set_administrator_password", code::set_administrator_password, 0xDA},
    {"registration_acknowledgement", code::registration_acknowledgement, 0x10},
    {"put", code::put, 0x26},
    {"get", code::get, 0x27},
    {"clear_event_log", code::clear_event_log, 0xE4},
    {"read_events", code::read_events, 0xE5},
    {"read_events_wide", code::read_events_wide, 0x8008},
    {"clear_tracking_log", code::clear_tracking_log, 0xE0},
    {"read_tracking_records", code::read_tracking_records, 0xE1},
    {"set_acu_configuration", code::set_acu_configuration, 0xE7},
    {"read_acu_configuration", code::read_acu_configuration, 0xE8},
    {"test_position", code::test_position, 0xDF},
    {"presence_check", code::presence_check, 0x2F},
    {"acu_poll_statistics", code::acu_poll_statistics, 0xE6},
    {"acu_poll_statistics_wide", code::acu_poll_statistics_wide, 0x8000},
    {"modem_poll_statistics", code::modem_poll_statistics, 0xE9},
    {"modem_poll_statistics_wide", code::modem_poll_statistics_wide, 0x8002},
    {"clear_poll_statistics", code::clear_poll_statistics, 0xD0},
    {"status_report", code::status_report, 0xED},
    {"status_report_wide", code::status_report_wide, 0x8001},
    {"status_text", code::status_text, 0xEC},
    {"status_text_wide", code::status_text_wide, 0x8009},
    {"read_modem_address_and_model", code::read_modem_address_and_model, 0xEB},
    {"set_modem_address_and_model", code::set_modem_address_and_model, 0xEA},
    {"read_automatic_handoff", code::read_automatic_handoff, 0xDD},
    {"read_automatic_handoff_wide", code::read_automatic_handoff_wide, 0x8004},
    {"set_automatic_handoff", code::set_automatic_handoff, 0xDC},
    {"manual_handoff", code::manual_handoff, 0xDE},
    {"manual_handoff_wide", code::manual_handoff_wide, 0x8003},
    {"read_default_shoreline_distance", code::read_default_shoreline_distance, 0xD4},
    {"set_default_shoreline_distance", code::set_default_shoreline_distance, 0xD3},
    {"set_stealth_mode", code::set_stealth_mode, 0xD2},
    {"list_service_bounds", code::list_service_bounds, 0xD1},
    {"list_service_bounds_wide", code::list_service_bounds_wide, 0x8005},
    {"read_service_area", code::read_service_area, 0xCF},
    {"read_service_area_wide", code::read_service_area_wide, 0x8006},
    {"list_service_areas", code::list_service_areas, 0xCE},
    {"list_service_areas_wide", code::list_service_areas_wide, 0x8007},
    {"read_tx_inhibit_on_acu_poll_failure", code::read_tx_inhibit_on_acu_poll_failure, 0xCD},
    {"set_tx_inhibit_on_acu_poll_failure", code::set_tx_inhibit_on_acu_poll_failure, 0xCC},
    {"read_tx_inhibit_on_shoreline_hit", code::read_tx_inhibit_on_shoreline_hit, 0xCA},
    {"set_tx_inhibit_on_shoreline_hit", code::set_tx_inhibit_on_shoreline_hit, 0xC9},
    // beyond the original catalogue
    {"read_decision_records", code::read_decision_records, 0x8100},
    {"read_geography_status", code::read_geography_status, 0x8101},
    {"read_upload_outcomes", code::read_upload_outcomes, 0x8102},
    {"read_look_ahead", code::read_look_ahead, 0x8103},
    {"read_command_rejections", code::read_command_rejections, 0x8104},
};

// Kept apart from the unit's table because put (0x26) and get (0x27) belong to both. A merged
// table would hold them twice, and its row count could no longer be compared with the size of
// either command list.
const pinned modem_numbers[] = {
    {"modem_read_status", code::modem_read_status, 0x08},
    {"modem_switch_transmission", code::modem_switch_transmission, 0x20},
    {"modem_read_current_area", code::modem_read_current_area, 0x22},
    {"put", code::put, 0x26},
    {"get", code::get, 0x27},
    {"modem_registration_extras", code::modem_registration_extras, 0x30},
    {"modem_end_programming", code::modem_end_programming, 0x31},
    {"modem_program_mdx80", code::modem_program_mdx80, 0x3A},
    {"modem_read_status_mdx80", code::modem_read_status_mdx80, 0x3B},
};

// The numbers are 16-bit integers, so a failure prints them in decimal: a wrong configuration code
// would be shown against 227, not 0xE3. The name after it tells which row to look at.
TEST(catalogue, every_name_has_the_protocols_number) {
  for (const pinned& p : unit_numbers) EXPECT_EQ(p.code, p.number) << p.name;
  for (const pinned& p : modem_numbers) EXPECT_EQ(p.code, p.number) << p.name;
}

// Three checks together prove that the two lists are the same set: equal sizes, no code twice in
// the catalogue, and every number of the table found in it. The table's own numbers must be
// distinct for this to hold. A new unit command therefore needs a row in unit_numbers as well as
// its catalogue entry.
TEST(catalogue, the_unit_answers_exactly_the_listed_codes_each_once_with_a_class) {
  // The original 62 codes and those beyond them.
  ASSERT_EQ(mc::unit_commands.size(), std::size(unit_numbers));
  // Collects the catalogue's codes for the loop over unit_numbers below, which looks in the other
  // direction.
  std::set<std::uint16_t> listed;
  for (const mc::unit_command& c : mc::unit_commands) {
    // insert returns a pair whose second member is false when the code was already there, which is
    // how a repeated entry shows.
    EXPECT_TRUE(listed.insert(c.code).second) << "listed twice: " << c.code;
    // class_of gives an optional, and an empty optional never equals a class, so this fails both
    // for a wrong class and for a listed code that the lookup does not find.
    EXPECT_EQ(mc::class_of(c.code), c.kind) << c.code;
  }
  // Looks up the literal number rather than the constant, so membership is judged by the
  // protocol's value too.
  for (const pinned& p : unit_numbers) EXPECT_EQ(listed.count(p.number), 1u) << p.name;
  EXPECT_EQ(mc::modem_commands.size(), std::size(modem_numbers));
  // No duplicate check is needed here. Nine distinct codes that are all found in a list of nine
  // leave no room for a repeated or an extra entry.
  for (const pinned& p : modem_numbers) {
    EXPECT_NE(std::find(mc::modem_commands.begin(), mc::modem_commands.end(), p.code), mc::modem_commands.end())
        << p.name;
  }
}

TEST(catalogue, codes_the_unit_does_not_answer_have_no_class) {
  // Mostly near misses. 0xDB is the gap between 0xDA and 0xDC; 0x402, 0x800A and 0x8105 each come
  // just after the last code of a run; 0x00 and 0xFFFF are the ends of the range. 0x08 and 0x3B
  // are modem commands, which must not gain a class by being known elsewhere in the catalogue.
  for (const std::uint16_t other : {0xDB, 0x00, 0x08, 0x3B, 0xFE, 0x100, 0x402, 0x800A, 0x8105, 0xFFFF}) {
    EXPECT_FALSE(mc::class_of(other).has_value()) << other;
  }
}

TEST(catalogue, password_reset_restart_network_management_address_time_clears_and_configuration_are_system_commands) {
  // The full list of system commands, so adding a command to that class or taking one out means
  // editing this set too.
  const std::set<std::uint16_t> system = {
      code::configuration,
      code::set_network_configuration,
      code::set_network_configuration_acknowledged,
      code::set_skm_address,
      code::reset,
      code::reset_by_value,
      code::set_time_settings,
      code::set_administrator_password,
      code::clear_event_log,
      code::clear_tracking_log,
  };
  for (const mc::unit_command& c : mc::unit_commands) {
    // Comparing two booleans checks both directions at once: a system command absent from the set
    // fails, and so does a code of the set that the catalogue gives another class.
    EXPECT_EQ(c.kind == command_class::system, system.count(c.code) == 1) << c.code;
  }
}

TEST(catalogue, reads_change_nothing_so_every_setting_is_a_set_or_system_command) {
  // Codes whose handler changes state, whatever their name says.
  const std::set<std::uint16_t> changing = {
      code::set_skm_address,
      code::set_skm_value,
      code::set_management_network_identifier,
      code::set_management_multicast_group,
      code::save_to_flash,
      code::registration_acknowledgement,
      code::put,
      code::set_acu_configuration,
      code::clear_poll_statistics,
      code::set_modem_address_and_model,
      code::set_automatic_handoff,
      code::manual_handoff,
      code::manual_handoff_wide,
      code::set_default_shoreline_distance,
      code::set_stealth_mode,
      code::set_tx_inhibit_on_acu_poll_failure,
      code::set_tx_inhibit_on_shoreline_hit,
  };
  for (const mc::unit_command& c : mc::unit_commands) {
    // The system class is settled by the test before this one. The skip is needed because
    // set_skm_address changes state and so is in this list, yet its class is system; without the
    // skip it would fail for not being set.
    if (c.kind == command_class::system) continue;
    // Also two-way: a read command classed as set fails just as a changing command classed as
    // anything else does.
    EXPECT_EQ(c.kind == command_class::set, changing.count(c.code) == 1) << c.code;
  }
}

TEST(catalogue, fixed_ports) {
  EXPECT_EQ(mc::command_port, 49155);
  EXPECT_EQ(mc::multicast_port, 49154);
  // The management and stream service ports share the number 49152. Each is checked by itself, so
  // moving one without the other is noticed.
  EXPECT_EQ(mc::management_port, 49152);
  EXPECT_EQ(mc::stream_service_port, 49152);
  EXPECT_EQ(mc::discovery_port, 32896);
  EXPECT_EQ(mc::ferrycast_data_port, 52990);
  EXPECT_EQ(mc::ferrycast_v1_port, 49153);
}

}  // namespace
