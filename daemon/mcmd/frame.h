#pragma once
// Decoding of one request datagram of the multicommand protocol, execution of
// its commands and encoding of the reply, independent of sockets.

#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>

#include "common/mcmd/rejections.h"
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

// A frame refused for its version or its frame type.
class frame_error : public std::runtime_error {
 public:
  frame_error(rejection why, const char* text) : std::runtime_error(text), reason(why) {}
  rejection reason;
};

// Runs the commands of datagram and writes the reply into rs.out. A frame
// that cannot be decoded throws (frame_error, or io::underflow where it
// ends early); it is then dropped without reply. With a gate, a command whose
// class the sender may not send is not run: its result is the error result
// 0x81 "Not permitted from <address>". Commands refused for their source,
// their code or a short payload are counted in counted, when given.
outcome process(std::span<const std::uint8_t> datagram, net::ipv4 sender, const identity& own, const registry& commands,
                response& rs, source_gate* gate = nullptr, rejection_counts* counted = nullptr);

// Why process refused a datagram of size bytes with failure.
rejection reason_of(const std::exception& failure, std::size_t size);

}  // namespace kvnd::multicommand
