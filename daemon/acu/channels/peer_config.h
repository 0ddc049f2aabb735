#pragma once
// Where an ACU is reached over IP, from white-space separated fields: an
// IPv4 address in dotted decimal, a port and optionally a time-out in
// milliseconds (100 when absent).

#include <string_view>

#include "common/net/address.h"
#include "daemon/acu/channels/timeout_field.h"

namespace kvnd::acu {

struct peer_config {
  net::endpoint peer;
  int timeout_ms = default_timeout_ms;
};

// Fails with "Invalid IP Address", "Invalid port" or "Invalid timeout value".
peer_config parse_peer_config(std::string_view text);

}  // namespace kvnd::acu
