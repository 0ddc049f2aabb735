#pragma once
// Tests that add links, addresses or firewall rules must do so in a network
// namespace of their own, never in the machine's. tests/tools/isolated
// names the namespace it made in TARV_PRIVATE_NETNS; require_private_network
// refuses to go on anywhere else.

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace tarv::testing {

inline bool in_private_network() {
  const char* made = ::getenv("TARV_PRIVATE_NETNS");
  char own[64] = {};
  const ssize_t length = ::readlink("/proc/self/ns/net", own, sizeof own - 1);
  return made != nullptr && length > 0 && std::string(own, static_cast<std::size_t>(length)) == made;
}

inline void require_private_network() {
  if (!in_private_network()) {
    throw std::runtime_error("this test changes the network: run it in a private namespace (tests/tools/isolated)");
  }
}

}  // namespace tarv::testing
