#pragma once
// The LAN discovery datagrams on UDP port 32896: the message type is a 32-bit
// little-endian number, the fields after it are big-endian.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "common/io/output_stream.h"
#include "common/net/address.h"

namespace kvnd::discovery {

enum message_type : std::uint32_t { query = 1, reply = 2, set_address = 3 };

struct query_message {};

struct set_address_message {
  net::ethernet target{};
  net::ipv4 address;
  net::ipv4 mask;
  net::ipv4 gateway;
};

using message = std::variant<query_message, set_address_message>;

// The message a datagram carries; nothing for other types and for datagrams
// too short for their fields.
std::optional<message> parse(std::span<const std::uint8_t> datagram);

// The unit's answer to a query: its hardware address, address and version.
void write_reply(io::packet::output_stream& out, const net::ethernet& hardware, net::ipv4 address,
                 std::string_view version);

}  // namespace kvnd::discovery
