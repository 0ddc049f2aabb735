#pragma once
// The daemon's blocking file transfers with a modem, in the generation the
// modem speaks: version 0 selects the older protocol (version 1), version 1
// the newer one (version 2). Errors leave as runtime errors whose text the
// operator sees.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/net/address.h"
#include "daemon/ferrycast/v1/client_base.h"
#include "daemon/ferrycast/v2/client_base.h"

namespace kvnd::ferrycast {

// Time-outs and rates of both generations; the defaults are the protocol's.
struct client_settings {
  v1::client::settings v1;
  v2::client::settings v2;
};

// Fetches the named file into buffer and returns its size. A larger file
// fails with "insufficient storage!". The older generation carries no name:
// its modem sends its one file.
std::size_t get_file(unsigned version, net::ipv4 peer, std::string_view name, std::span<std::uint8_t> buffer,
                     const client_settings& settings = {});

// Sends data to the modem as the named file.
void put_file(unsigned version, net::ipv4 peer, std::string_view name, std::span<const std::uint8_t> data,
              const client_settings& settings = {});

}  // namespace kvnd::ferrycast
