#include "setip/core/lan_tool.h"

#include <stdexcept>

#include "setip/core/broadcast.h"

namespace setip {

lan_tool::lan_tool(receiver::handler on_reply, debug_output debug) : debug_(std::move(debug)) {
  try {
    adapters_ = read_adapters();
  } catch (const std::runtime_error& failure) {
    debug_(std::string("Reading the adapters failed: ") + failure.what() + "\n");
  }
  debug_(describe(adapters_));
  senders_ = sending_addresses(adapters_);
  try {
    // The receiver keeps debug_ for its own thread while broadcasts use it on the caller's, so the
    // function must bear calls from both at once.
    receiver_ = std::make_unique<receiver>(own_addresses(adapters_), std::move(on_reply), debug_);
  } catch (const std::runtime_error& failure) {
    listen_failure_ = "cannot listen on UDP port " + std::to_string(discovery_port) + ": " + failure.what();
    debug_(listen_failure_ + "\n");
  }
}

// receiver_ is the last member declared and so the first destroyed: its thread has ended before
// the other members go.
lan_tool::~lan_tool() = default;

std::size_t lan_tool::scan() { return broadcast(query_datagram(), senders_, debug_); }

std::size_t lan_tool::set_address(const net::ethernet& target, const address_settings& settings) {
  return broadcast(set_address_datagram(target, settings), senders_, debug_);
}

}  // namespace setip
