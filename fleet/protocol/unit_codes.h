#pragma once
// The unit's command codes and ports the fleet uses, in one place: every
// exchange of the fleet with a unit goes through the unit's existing
// protocols, and these are all the parts of them it needs.

#include <cstdint>

namespace fleet::protocol {

constexpr std::uint16_t command_port = 49155;
// Registration and status messages of the units arrive at this UDP port of
// their management system; the unit's TCP stream service has the same number.
constexpr std::uint16_t management_port = 49152;

enum code : std::uint16_t {
  registration_acknowledge = 0x10,
  version = 0x18,
  version_level = 0xC8,
  list_areas = 0xCE,
  list_bounds = 0xD1,
  read_tracking = 0xE1,
  read_events = 0xE5,
  status_text = 0xEC,
  status_report = 0xED,
  read_decisions = 0x8100,
};

// Result status bytes of a command the unit could not run.
constexpr std::uint8_t unsupported_status = 0x80;
constexpr std::uint8_t failed_status = 0x81;

}  // namespace fleet::protocol
