// The LAN discovery datagrams, read by both ends: the unit's reading of a
// query or a set-address message, and TarvSetIp's reading of a unit's
// reply. What one end reads, the other end's writer says again the same way.

#include <cstdint>
#include <variant>

#include "common/io/error.h"
#include "common/io/output_stream.h"
#include "daemon/system/discovery.h"
#include "setip/core/datagrams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datagram(data, size);

  if (const auto message = kvnd::discovery::parse(datagram)) {
    if (const auto* set = std::get_if<kvnd::discovery::set_address_message>(&*message)) {
      const auto again =
          kvnd::discovery::parse(setip::set_address_datagram(set->target, {set->address, set->mask, set->gateway}));
      const auto* same = again ? std::get_if<kvnd::discovery::set_address_message>(&*again) : nullptr;
      if (same == nullptr || same->target != set->target || same->address != set->address || same->mask != set->mask ||
          same->gateway != set->gateway) {
        __builtin_trap();
      }
    }
  }

  if (const auto reply = setip::parse_reply(datagram)) {
    std::uint8_t buffer[setip::max_datagram];
    io::packet::output_stream out(buffer, sizeof buffer);
    try {
      kvnd::discovery::write_reply(out, reply->hardware, reply->address, reply->version);
    } catch (const io::overflow&) {
      return 0;  // a version too long for the unit to say
    }
    const auto again = setip::parse_reply(out.data());
    if (!again || *again != *reply) __builtin_trap();
  }
  return 0;
}
