#pragma once
// The server's listening socket: address reuse allowed, bound to the named
// interface's address (or to every interface when the name is empty), with
// room for one connection waiting. Failures are startup_errors.

#include <cstdint>
#include <string>

#include "common/net/socket.h"

namespace telnetd {

net::tcp_socket open_listener(std::uint16_t port, const std::string& interface);

}  // namespace telnetd
