#pragma once
// What the window and the command line share: the adapters, read once at
// start, the receiver thread, and the two broadcasts.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "setip/core/adapters.h"
#include "setip/core/datagrams.h"
#include "setip/core/debug_output.h"
#include "setip/core/receiver.h"

namespace setip {

class lan_tool {
 public:
  // Reads the adapters and writes them to the debug output, then starts the
  // receiver, whose replies go to on_reply on its own thread. Failures of
  // either go to the debug output and leave the tool usable: without
  // adapters nothing is sent, without the receiver nothing is heard.
  lan_tool(receiver::handler on_reply, debug_output debug);
  ~lan_tool();

  const std::vector<adapter>& adapters() const { return adapters_; }
  // Why the tool hears no replies; empty while it listens.
  const std::string& listen_failure() const { return listen_failure_; }

  // Broadcasts a query; returns on how many adapters it went out.
  std::size_t scan();
  // Broadcasts a set-address message for the unit with this hardware
  // address; returns on how many adapters it went out.
  std::size_t set_address(const net::ethernet& target, const address_settings& settings);

 private:
  debug_output debug_;
  std::vector<adapter> adapters_;
  std::vector<net::ipv4> senders_;
  std::string listen_failure_;
  std::unique_ptr<receiver> receiver_;
};

}  // namespace setip
