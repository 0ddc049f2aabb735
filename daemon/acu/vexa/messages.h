#pragma once
// The VEXA controller's messages: a request is the message type, a sequence
// number and a payload; a reply is a flag byte (bit 7 marks a reply), the
// request's sequence, a status (0 success) and a payload. Integers are
// big-endian, angles in millionths of a degree, and texts run to the end
// of the datagram.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "daemon/acu/device.h"

namespace kvnd::acu::vexa {

enum message_type : std::uint8_t {
  version_negotiation = 0,
  identity_request = 1,
  status_request_v0 = 2,
  satellite_request = 3,
  status_request_v1 = 4,
};

constexpr std::size_t max_datagram = 1400;
constexpr std::size_t max_request_payload = max_datagram - 2;

// The protocol versions this driver speaks.
constexpr std::uint8_t lowest_version = 0;
constexpr std::uint8_t highest_version = 1;

using bytes = std::vector<std::uint8_t>;
using identity = std::array<std::string, 5>;

// The versions spoken and this unit's identity.
bytes negotiation_payload();
// The highest version the controller speaks, from its negotiation reply.
std::uint8_t peer_highest_version(std::span<const std::uint8_t> reply);
// The first five comma-separated fields of the reply's first 255 bytes.
identity identity_fields(std::span<const std::uint8_t> reply);

// The modem's receive lock, and from version 1 on its receive level.
bytes status_payload(const poll_hint& hint, bool with_level);
// State, position and heading into status; from version 1 on the reply
// also carries the longitude of the satellite the antenna points at.
void read_status(std::span<const std::uint8_t> reply, bool with_satellite, acu_status& status);

// The tracking receiver's settings as the controller reads them: frequency
// in MHz, bandwidth in kHz, polarization, then the options text.
std::string tuning_text(const satellite_setting& setting);
// Fails with io::overflow when it does not fit a request.
bytes satellite_payload(const satellite_setting& setting);

}  // namespace kvnd::acu::vexa
