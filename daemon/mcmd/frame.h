#pragma once
// Decoding of one request datagram of the multicommand protocol, execution of
// its commands and encoding of the reply, independent of sockets.

#include <cstdint>
#include <span>

#include "common/mcmd/reply_status.h"
#include "common/net/address.h"
#include "daemon/mcmd/message.h"
#include "daemon/mcmd/registry.h"
#include "daemon/mcmd/source_gate.h"

namespace kvnd::multicommand {

// Largest request and reply datagram.
constexpr std::size_t datagram_size = 1468;

// Frame types of requests.
enum frame_type : std::uint8_t {
  multi_reply = 0x40,
  multi_silent = 0x4C,
  single_reply = 0x43,
  single_silent = 0x4D,
  addressed_reply = 0x4E,
  addressed_silent = 0x50,
};

// How the unit is addressed: its own addresses and the management network.
struct identity {
  net::ipv4 address;
  net::ipv4 mask;
  net::ethernet ethernet{};
  std::uint16_t network_id = 0;
};

// Whether a 32-bit target of an IPv4 address block or multi entry names
// this unit.
bool addresses_unit(std::uint32_t target, const identity& own);

// What processing decided.
struct outcome {
  bool reply = false;
  std::uint8_t type = 0;  // the request's frame type
};

// Runs the commands of datagram and writes the reply into rs.out. A frame
// that cannot be decoded throws (std::runtime_error or io::underflow); it is
// then dropped without reply. With a gate, a command whose class the sender
// may not send is not run: its result is the error result 0x81 "Not
// permitted from <address>".
outcome process(std::span<const std::uint8_t> datagram, net::ipv4 sender, const identity& own,
                const registry& commands, response& rs, source_gate* gate = nullptr);

}  // namespace kvnd::multicommand
