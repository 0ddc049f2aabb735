#pragma once
// The command catalogue: every command code of the multicommand protocol by
// name, the one place that says which number a command has. The unit and
// the satellite modem share the code space: the daemon answers the codes of
// unit_commands and sends the modem the codes of modem_commands; the
// file-transfer opens (put, get) are in both.
//
// Where two codes reach one handler, the first keeps the command's name and
// the second says how it differs: "_wide" for the 16-bit twin of a command
// (codes above 0xFF go only in frames of version 1 and 2).
//
// Each command the unit answers has a class, for rules on who may send it:
// reads change nothing; settings change how the running unit works (and
// saving them); system commands reach beyond that: the password, reset and
// restart, the network address, the management address, the clock, clearing
// a log, the configuration command (whose operations include the factory
// reset).

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace kvnd::multicommand {

namespace code {

// The daemon's entry.
constexpr std::uint16_t configuration = 0xE3;  // save, revert, factory reset

// The system manager.
constexpr std::uint16_t read_network_configuration = 0x01;
constexpr std::uint16_t read_network_configuration_alias = 0xEF;
constexpr std::uint16_t set_network_configuration = 0xEE;                // no result
constexpr std::uint16_t set_network_configuration_acknowledged = 0x401;  // result: one byte 0
constexpr std::uint16_t reset = 0x09;                                    // one byte, 0: hard reset
constexpr std::uint16_t reset_by_value = 0xE2;                           // 32 bits, 1: hard reset
constexpr std::uint16_t save_to_flash = 0x0A;
constexpr std::uint16_t identity = 0x0B;
constexpr std::uint16_t set_skm_address = 0x13;
constexpr std::uint16_t version = 0x18;
constexpr std::uint16_t read_ethernet_address = 0x1C;
constexpr std::uint16_t set_skm_value = 0x23;
constexpr std::uint16_t version_level = 0xC8;
constexpr std::uint16_t read_time_settings = 0xCB;
constexpr std::uint16_t set_management_network_identifier = 0xD5;
constexpr std::uint16_t read_management_network_identifier = 0xD6;
constexpr std::uint16_t set_management_multicast_group = 0xD7;
constexpr std::uint16_t read_management_multicast_group = 0xD8;
constexpr std::uint16_t set_time_settings = 0xD9;
constexpr std::uint16_t set_administrator_password = 0xDA;

// The status update manager, from its start to its stop.
constexpr std::uint16_t registration_acknowledgement = 0x10;

// File transfer: open an upload (put) or a download (get) session; the
// daemon's file-transfer manager answers them, and so does the modem.
constexpr std::uint16_t put = 0x26;
constexpr std::uint16_t get = 0x27;

// The event log and tracking log managers.
constexpr std::uint16_t clear_event_log = 0xE4;
constexpr std::uint16_t read_events = 0xE5;
constexpr std::uint16_t read_events_wide = 0x8008;
constexpr std::uint16_t clear_tracking_log = 0xE0;
constexpr std::uint16_t read_tracking_records = 0xE1;

// The antenna manager and the geography manager.
constexpr std::uint16_t set_acu_configuration = 0xE7;
constexpr std::uint16_t read_acu_configuration = 0xE8;
constexpr std::uint16_t test_position = 0xDF;

// The handoff engine.
constexpr std::uint16_t presence_check = 0x2F;
constexpr std::uint16_t acu_poll_statistics = 0xE6;
constexpr std::uint16_t acu_poll_statistics_wide = 0x8000;
constexpr std::uint16_t modem_poll_statistics = 0xE9;
constexpr std::uint16_t modem_poll_statistics_wide = 0x8002;
constexpr std::uint16_t clear_poll_statistics = 0xD0;
constexpr std::uint16_t status_report = 0xED;
constexpr std::uint16_t status_report_wide = 0x8001;
constexpr std::uint16_t status_text = 0xEC;
constexpr std::uint16_t status_text_wide = 0x8009;
constexpr std::uint16_t read_modem_address_and_model = 0xEB;
constexpr std::uint16_t set_modem_address_and_model = 0xEA;
constexpr std::uint16_t read_automatic_handoff = 0xDD;  // the flag and the current service area
constexpr std::uint16_t read_automatic_handoff_wide = 0x8004;
constexpr std::uint16_t set_automatic_handoff = 0xDC;
constexpr std::uint16_t manual_handoff = 0xDE;
constexpr std::uint16_t manual_handoff_wide = 0x8003;
constexpr std::uint16_t read_default_shoreline_distance = 0xD4;
constexpr std::uint16_t set_default_shoreline_distance = 0xD3;
constexpr std::uint16_t set_stealth_mode = 0xD2;
constexpr std::uint16_t list_service_bounds = 0xD1;
constexpr std::uint16_t list_service_bounds_wide = 0x8005;
constexpr std::uint16_t read_service_area = 0xCF;
constexpr std::uint16_t read_service_area_wide = 0x8006;
constexpr std::uint16_t list_service_areas = 0xCE;
constexpr std::uint16_t list_service_areas_wide = 0x8007;
constexpr std::uint16_t read_tx_inhibit_on_acu_poll_failure = 0xCD;
constexpr std::uint16_t set_tx_inhibit_on_acu_poll_failure = 0xCC;
constexpr std::uint16_t read_tx_inhibit_on_shoreline_hit = 0xCA;
constexpr std::uint16_t set_tx_inhibit_on_shoreline_hit = 0xC9;

// Beyond the original catalogue, answered in frames of version 1 and 2.
constexpr std::uint16_t read_decision_records = 0x8100;    // the handoff engine's decision trace
constexpr std::uint16_t read_geography_status = 0x8101;    // what the geography looked at, and its index
constexpr std::uint16_t read_upload_outcomes = 0x8102;     // the upload manager: what became of each upload
constexpr std::uint16_t read_look_ahead = 0x8103;          // the handoff engine: the next handoff and mute it expects
constexpr std::uint16_t read_command_rejections = 0x8104;  // the system manager: the endpoint's refusals by reason

// Sent to the satellite modem (frame version 0, to its command port).
constexpr std::uint16_t modem_read_status = 0x08;  // MDX30, MDX50
constexpr std::uint16_t modem_switch_transmission = 0x20;
constexpr std::uint16_t modem_read_current_area = 0x22;
constexpr std::uint16_t modem_registration_extras = 0x30;  // also the modulation table
constexpr std::uint16_t modem_end_programming = 0x31;
constexpr std::uint16_t modem_program_mdx80 = 0x3A;
constexpr std::uint16_t modem_read_status_mdx80 = 0x3B;

// The modem simulator's own, for tests and the demo: query a value by key,
// change a behaviour. No modem or unit answers them.
constexpr std::uint16_t simulator_query = 0xFE;
constexpr std::uint16_t simulator_set = 0xFD;

}  // namespace code

enum class command_class : std::uint8_t {
  read,    // tells, changes nothing
  set,     // changes a setting of the running unit
  system,  // password, reset, restart, network, management address, time, log clears, the configuration command
};

struct unit_command {
  std::uint16_t code;
  command_class kind;
};

// Every code the daemon answers, by owner in the order they are built.
inline constexpr std::array unit_commands = {
    unit_command{code::configuration, command_class::system},

    unit_command{code::read_network_configuration, command_class::read},
    unit_command{code::read_network_configuration_alias, command_class::read},
    unit_command{code::set_network_configuration, command_class::system},
    unit_command{code::set_network_configuration_acknowledged, command_class::system},
    unit_command{code::reset, command_class::system},
    unit_command{code::reset_by_value, command_class::system},
    unit_command{code::save_to_flash, command_class::set},
    unit_command{code::identity, command_class::read},
    // The management address is where the vessel's position goes, and the
    // source word "management" trusts whoever it names: it is not for a
    // source that may only change settings.
    unit_command{code::set_skm_address, command_class::system},
    unit_command{code::version, command_class::read},
    unit_command{code::read_ethernet_address, command_class::read},
    unit_command{code::set_skm_value, command_class::set},
    unit_command{code::version_level, command_class::read},
    unit_command{code::read_time_settings, command_class::read},
    unit_command{code::set_management_network_identifier, command_class::set},
    unit_command{code::read_management_network_identifier, command_class::read},
    unit_command{code::set_management_multicast_group, command_class::set},
    unit_command{code::read_management_multicast_group, command_class::read},
    unit_command{code::set_time_settings, command_class::system},
    unit_command{code::set_administrator_password, command_class::system},

    unit_command{code::registration_acknowledgement, command_class::set},

    // An upload may carry an application package: which items a source may
    // put is for the upload's own rules, by the item's name.
    unit_command{code::put, command_class::set},
    unit_command{code::get, command_class::read},

    unit_command{code::clear_event_log, command_class::system},
    unit_command{code::read_events, command_class::read},
    unit_command{code::read_events_wide, command_class::read},
    unit_command{code::clear_tracking_log, command_class::system},
    unit_command{code::read_tracking_records, command_class::read},

    unit_command{code::set_acu_configuration, command_class::set},
    unit_command{code::read_acu_configuration, command_class::read},
    unit_command{code::test_position, command_class::read},

    unit_command{code::presence_check, command_class::read},
    unit_command{code::acu_poll_statistics, command_class::read},
    unit_command{code::acu_poll_statistics_wide, command_class::read},
    unit_command{code::modem_poll_statistics, command_class::read},
    unit_command{code::modem_poll_statistics_wide, command_class::read},
    unit_command{code::clear_poll_statistics, command_class::set},
    unit_command{code::status_report, command_class::read},
    unit_command{code::status_report_wide, command_class::read},
    unit_command{code::status_text, command_class::read},
    unit_command{code::status_text_wide, command_class::read},
    unit_command{code::read_modem_address_and_model, command_class::read},
    unit_command{code::set_modem_address_and_model, command_class::set},
    unit_command{code::read_automatic_handoff, command_class::read},
    unit_command{code::read_automatic_handoff_wide, command_class::read},
    unit_command{code::set_automatic_handoff, command_class::set},
    unit_command{code::manual_handoff, command_class::set},
    unit_command{code::manual_handoff_wide, command_class::set},
    unit_command{code::read_default_shoreline_distance, command_class::read},
    unit_command{code::set_default_shoreline_distance, command_class::set},
    unit_command{code::set_stealth_mode, command_class::set},
    unit_command{code::list_service_bounds, command_class::read},
    unit_command{code::list_service_bounds_wide, command_class::read},
    unit_command{code::read_service_area, command_class::read},
    unit_command{code::read_service_area_wide, command_class::read},
    unit_command{code::list_service_areas, command_class::read},
    unit_command{code::list_service_areas_wide, command_class::read},
    unit_command{code::read_tx_inhibit_on_acu_poll_failure, command_class::read},
    unit_command{code::set_tx_inhibit_on_acu_poll_failure, command_class::set},
    unit_command{code::read_tx_inhibit_on_shoreline_hit, command_class::read},
    unit_command{code::set_tx_inhibit_on_shoreline_hit, command_class::set},

    unit_command{code::read_decision_records, command_class::read},
    unit_command{code::read_geography_status, command_class::read},
    unit_command{code::read_upload_outcomes, command_class::read},
    unit_command{code::read_look_ahead, command_class::read},
    unit_command{code::read_command_rejections, command_class::read},
};

// Every code the daemon sends the modem.
inline constexpr std::array modem_commands = {
    code::modem_read_status,
    code::modem_switch_transmission,
    code::modem_read_current_area,
    code::put,
    code::get,
    code::modem_registration_extras,
    code::modem_end_programming,
    code::modem_program_mdx80,
    code::modem_read_status_mdx80,
};

// The class of a code the unit answers; nothing for any other code.
constexpr std::optional<command_class> class_of(std::uint16_t command) {
  const auto found = std::find_if(unit_commands.begin(), unit_commands.end(),
                                  [command](const unit_command& c) { return c.code == command; });
  if (found == unit_commands.end()) return std::nullopt;
  return found->kind;
}

}  // namespace kvnd::multicommand
