#include "daemon/ferrycast/transfer.h"

#include <stdexcept>

#include "daemon/ferrycast/v1/receiver.h"
#include "daemon/ferrycast/v1/transmitter.h"
#include "daemon/ferrycast/v2/memory_receiver.h"
#include "daemon/ferrycast/v2/memory_transmitter.h"

namespace kvnd::ferrycast {

namespace {
enum generation : unsigned { older = 0, newer = 1 };

// Being noreturn, it lets the switch in get_file end in a default that returns no value.
[[noreturn]] void unknown_version() { throw std::runtime_error("unknown ferrycast version requested"); }
}  // namespace

std::size_t get_file(unsigned version, net::ipv4 peer, std::string_view name, std::span<std::uint8_t> buffer,
                     const client_settings& settings) {
  switch (version) {
    case older:
      return v1::client::receiver(peer, buffer, settings.v1).get();
    case newer:
      return v2::client::memory_receiver(peer, buffer, settings.v2).get(name);
    default:
      unknown_version();
  }
}

void put_file(unsigned version, net::ipv4 peer, std::string_view name, std::span<const std::uint8_t> data,
              const client_settings& settings) {
  switch (version) {
    case older:
      v1::client::transmitter(peer, data, settings.v1).put();
      return;
    case newer:
      v2::client::memory_transmitter(peer, data, settings.v2).put(name);
      return;
    default:
      unknown_version();
  }
}

}  // namespace kvnd::ferrycast
