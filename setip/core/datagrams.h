#pragma once
// The LAN discovery datagrams as the tool sends and reads them, all on UDP
// port 32896: the message type is a 32-bit little-endian number, the fields
// after it are big-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/mcmd/ports.h"
#include "common/net/address.h"

namespace setip {

using kvnd::multicommand::discovery_port;

// The longest datagram the tool reads.
constexpr std::size_t max_datagram = 1544;

enum message_type : std::uint32_t { query = 1, reply = 2, set_address = 3 };

// What a unit says of itself in a reply.
struct unit_reply {
  net::ethernet hardware{};
  net::ipv4 address;
  std::string version;

  bool operator==(const unit_reply&) const = default;
};

// The values a set-address message gives its unit.
struct address_settings {
  net::ipv4 address;
  net::ipv4 mask;
  net::ipv4 gateway;

  bool operator==(const address_settings&) const = default;
};

std::vector<std::uint8_t> query_datagram();
std::vector<std::uint8_t> set_address_datagram(const net::ethernet& target, const address_settings& settings);

// The reply a datagram carries; nothing for another type and for a datagram
// too short for its fields.
std::optional<unit_reply> parse_reply(std::span<const std::uint8_t> datagram);

}  // namespace setip
