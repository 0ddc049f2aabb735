#pragma once
// The unit's messages to the management system (SKM): the registration
// announcement and the status update. Both are a small header followed by
// tagged items (tag, length, value), big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/io/output_stream.h"
#include "common/net/address.h"

namespace kvnd::skm {

// Room for the longer of the two messages.
constexpr std::size_t max_message_size = 80;

// What both messages say about the unit.
struct unit_description {
  net::ipv4 address;
  net::ipv4 mask;
  net::ipv4 gateway;
  std::array<std::uint8_t, 4> version{};  // the build's version record
  std::uint16_t network_id = 0;
};

// The vessel as the last antenna poll saw it, in millionths of a degree.
struct vessel_position {
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  std::int32_t heading = 0;
};

struct unit_status {
  std::uint32_t service_area = 0;
  // Absent while the position may not be reported.
  std::optional<vessel_position> position;
};

// Sequence 0; items 0 (empty), 1 (address, mask, gateway), 2 (version) and
// 3 (network identifier).
void write_registration(io::packet::output_stream& out, const unit_description& unit);

// Items 1, 2 and 3 as in the registration, 0x41 (service area) and, with a
// position, 0x42 (longitude, latitude, heading, longitude).
void write_status_update(io::packet::output_stream& out, std::uint8_t sequence, const unit_description& unit,
                         const unit_status& status);

}  // namespace kvnd::skm
