// Makes the seeds of mcmd_request: for every code the unit answers, one
// single-command frame that its handler answers without failure (version 0,
// or version 1 for codes above 255), as fuzz/corpus/mcmd_request/code-XXXX
// (after its 16-bit length, as the target takes datagrams).
// The codes come from the protocol catalogue (common/mcmd/catalogue.h), the
// payloads from the table below. A catalogued code without a payload, a
// payload for a code the catalogue does not list, a catalogued code the
// registry of a whole unit (support/unit_tree.h) has no handler for or a
// handler for a code it does not list, and a frame whose result is a
// failure fail the program, so that the seeds follow the daemon.
//
//   mcmd_request_corpus DIR           writes the seeds into DIR
//   mcmd_request_corpus --check DIR   fails unless DIR holds them as made

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "daemon/mcmd/registry.h"
#include "fuzz/support/unit_tree.h"

namespace {

using bytes = std::vector<std::uint8_t>;
namespace code = kvnd::multicommand::code;

// Request payloads in hexadecimal (blanks ignored); texts are a 32-bit length
// and the bytes. The unit is 10.1.1.2/24 with service areas 1 and 2, area 1
// with bounds 1 and 2.
const std::map<std::uint16_t, std::string_view> payloads{
    {code::read_network_configuration, ""},                                 // read the network settings
    {code::reset, "01"},                                                    // status to the requester, soft reset
    {code::save_to_flash, ""},                                              // save to flash
    {code::identity, ""},                                                   // identity
    {code::registration_acknowledgement, ""},                               // registration acknowledgement
    {code::set_skm_address, "0a010105"},                                    // management address 10.1.1.5
    {code::version, ""},                                                    // version
    {code::read_ethernet_address, ""},                                      // hardware address
    {code::set_skm_value, "00000007"},                                      // management value
    {code::put, "1388 0400 00000bb8 0000000d 736572766963652d6172656173"},  // put "service-areas"
    {code::get, "1388 0400 000003e8 00000008 6576656e746c6f67"},            // get "eventlog"
    {code::presence_check, ""},                                             // presence
    {code::version_level, ""},                                              // version level
    {code::set_tx_inhibit_on_shoreline_hit, "01"},                          // shoreline inhibit on
    {code::read_tx_inhibit_on_shoreline_hit, ""},                           // read it
    {code::read_time_settings, ""},                                         // read the time settings
    {code::set_tx_inhibit_on_acu_poll_failure, "01"},                       // inhibit on antenna failures
    {code::read_tx_inhibit_on_acu_poll_failure, ""},                        // read it
    {code::list_service_areas, "00000000 0000000a"},                        // list service areas from 0, 10
    {code::read_service_area, "00000001"},                                  // read service area 1
    {code::clear_poll_statistics, ""},                                      // clear the poll statistics
    {code::list_service_bounds, "00000001"},                                // bounds of area 1
    {code::set_stealth_mode, "00"},                                         // stealth off
    {code::set_default_shoreline_distance, "0000000000002440"},             // default shoreline 10 km
    {code::read_default_shoreline_distance, ""},                            // read it
    {code::set_management_network_identifier, "00001234"},                  // network identifier
    {code::read_management_network_identifier, ""},                         // read it
    {code::set_management_multicast_group, "ef010203"},                     // multicast group 239.1.2.3
    {code::read_management_multicast_group, ""},                            // read it
    {code::set_time_settings, "00 00000000 00000000"},                      // time from NTP, no servers
    {code::set_administrator_password, "00000006 736563726574"},            // administrator password "secret"
    {code::set_automatic_handoff, "01"},                                    // automatic handoff on
    {code::read_automatic_handoff, ""},                                     // read it
    {code::manual_handoff, "00000001 00000001 01 01"},                      // manual handoff to area 1 bound 1
    {code::test_position, "ffb3b4c0 02f34f60 00000014"},                    // test a position
    {code::clear_tracking_log, ""},                                         // clear the tracking log
    {code::read_tracking_records, "00000000 0000000c"},                     // read tracking records
    {code::reset_by_value, "00000000"},                                     // status to the requester, soft reset
    {code::configuration, "00000000"},                                      // configuration: save
    {code::clear_event_log, ""},                                            // clear the event log
    {code::read_events, "00000000 0000000c"},                               // read events
    {code::acu_poll_statistics, ""},                                        // antenna poll statistics
    {code::set_acu_configuration,                                           // "seatel" on "tcp 10.1.1.4 4003"
     "00000006 73656174656c 00000011 7463702031302e312e312e342034303033 00000002 00000000"},
    {code::read_acu_configuration, ""},                                            // read the antenna configuration
    {code::modem_poll_statistics, ""},                                             // modem poll statistics
    {code::set_modem_address_and_model, "0a010103 3a"},                            // modem 10.1.1.3, MDX50
    {code::read_modem_address_and_model, ""},                                      // read it
    {code::status_text, ""},                                                       // status text
    {code::status_report, ""},                                                     // status report
    {code::set_network_configuration, "0a010107 ffffff00 0a010101"},               // another address (a restart)
    {code::read_network_configuration_alias, ""},                                  // read the network settings
    {code::set_network_configuration_acknowledged, "0a010107 ffffff00 0a010101"},  // the same with a result
    {code::acu_poll_statistics_wide, ""},                                          // antenna poll statistics
    {code::status_report_wide, ""},                                                // status report
    {code::modem_poll_statistics_wide, ""},                                        // modem poll statistics
    {code::manual_handoff_wide, "00000001 00000002 00 00"},                        // handoff to bound 2 of area 1
    {code::read_automatic_handoff_wide, ""},                                       // automatic handoff flag
    {code::list_service_bounds_wide, "00000001"},                                  // bounds of area 1
    {code::read_service_area_wide, "00000002"},                                    // read service area 2
    {code::list_service_areas_wide, "00000001 00000001"},                          // list service areas from 1, 1
    {code::read_events_wide, "00000000 00000004"},                                 // read events
    {code::status_text_wide, ""},                                                  // status text
    {code::read_decision_records, "00000000 0000000a"},                            // the newest decisions
    {code::read_geography_status, ""},                                             // what the geography looked at
    {code::read_upload_outcomes, "00000000"},                                      // every upload's outcome
    {code::read_look_ahead, ""},                                                   // the next handoff and mute
    {code::read_command_rejections, ""},                                           // the refusals by reason
};

bytes from_hex(std::string_view text) {
  bytes out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::logic_error("odd hex payload");
  return out;
}

// One command in a single-reply frame: codes above 255 need version 1.
bytes frame(std::uint16_t code, const bytes& payload) {
  const bool wide = code > 0xFF;
  bytes out{static_cast<std::uint8_t>(wide ? 1 : 0), 0x43, 1};
  if (wide) out.push_back(static_cast<std::uint8_t>(code >> 8));
  out.push_back(static_cast<std::uint8_t>(code));
  out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<std::uint16_t> registered_codes() {
  const fuzz::unit unit;
  std::vector<std::uint16_t> codes;
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    if (kvnd::multicommand::handlers().contains(static_cast<std::uint16_t>(code))) {
      codes.push_back(static_cast<std::uint16_t>(code));
    }
  }
  return codes;
}

std::string hex_code(std::uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", code);
  return text;
}

// Runs the frame on a fresh unit; the reason when its result is a failure.
std::string refusal(std::uint16_t code, const bytes& request) {
  fuzz::unit unit;
  const auto reply = unit.command(request);
  if (!reply) return "no reply";
  const std::size_t header = code > 0xFF ? 7 : 5;  // version, type, count, [code], length
  if (reply->size() < header) return "a short reply";
  const std::string result(reply->begin() + static_cast<std::ptrdiff_t>(header), reply->end());
  if (result.starts_with("\x80This device does not support")) return "unsupported";
  if (result.starts_with('\x81')) return "failed: " + result.substr(1);
  return {};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: mcmd_request_corpus [--check] DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  fuzz::unit::keep_tmp_private();
  try {
    std::vector<std::uint16_t> codes;
    for (const auto& command : kvnd::multicommand::unit_commands) codes.push_back(command.code);
    std::sort(codes.begin(), codes.end());
    const std::vector<std::uint16_t> registered = registered_codes();
    int faults = 0;
    for (const std::uint16_t code : registered) {
      if (!std::binary_search(codes.begin(), codes.end(), code)) {
        std::fprintf(stderr, "code 0x%04X has a handler but is not in the catalogue\n", code);
        ++faults;
      }
    }
    for (const auto& [code, payload] : payloads) {
      if (!std::binary_search(codes.begin(), codes.end(), code)) {
        std::fprintf(stderr, "code 0x%04X has a payload but is not in the catalogue\n", code);
        ++faults;
      }
    }
    for (const std::uint16_t code : codes) {
      if (std::find(registered.begin(), registered.end(), code) == registered.end()) {
        std::fprintf(stderr, "code 0x%04X is in the catalogue but has no handler\n", code);
        ++faults;
        continue;
      }
      const auto found = payloads.find(code);
      if (found == payloads.end()) {
        std::fprintf(stderr, "code 0x%04X has a handler but no payload in the table\n", code);
        ++faults;
        continue;
      }
      const bytes request = frame(code, from_hex(found->second));
      if (const std::string why = refusal(code, request); !why.empty()) {
        std::fprintf(stderr, "code 0x%04X: %s\n", code, why.c_str());
        ++faults;
        continue;
      }
      const std::filesystem::path file = dir / ("code-" + hex_code(code));
      bytes seed{static_cast<std::uint8_t>(request.size() >> 8), static_cast<std::uint8_t>(request.size())};
      seed.insert(seed.end(), request.begin(), request.end());
      if (check) {
        if (read_file(file) != std::string(seed.begin(), seed.end())) {
          std::fprintf(stderr, "%s is missing or differs\n", file.c_str());
          ++faults;
        }
      } else {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
      }
    }
    if (faults != 0) return 1;
    std::printf("%zu codes%s\n", codes.size(), check ? " checked" : " written");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "mcmd_request_corpus: %s\n", failure.what());
    return 1;
  }
  return 0;
}
