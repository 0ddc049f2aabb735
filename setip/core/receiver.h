#pragma once
// The receiver thread: listens on UDP port 32896 for the units' replies for
// as long as it lives.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <thread>

#include "common/net/socket.h"
#include "setip/core/datagrams.h"
#include "setip/core/debug_output.h"

namespace setip {

// The reply a datagram carries, or nothing when it is dropped: sent from one
// of the tool's own addresses (its own broadcasts come back to it), of
// another type than a reply, or too short for its fields.
std::optional<unit_reply> accept_datagram(std::span<const std::uint8_t> datagram, const net::endpoint& sender,
                                          const std::set<net::ipv4>& own);

// The debug line of a reply: "QUERY_RSP:" hardware, tab, address, tab,
// version.
std::string reply_line(const unit_reply& reply);

class receiver {
 public:
  // Called on the receiver's thread for every accepted reply.
  using handler = std::function<void(const unit_reply& reply)>;

  // Binds a socket with broadcast allowed to port 32896 of every address
  // (posix::error when it cannot) and starts the thread, which writes each
  // accepted reply to the debug output and hands it to on_reply.
  receiver(std::set<net::ipv4> own, handler on_reply, debug_output debug);
  receiver(const receiver&) = delete;
  receiver& operator=(const receiver&) = delete;
  // Stops the thread and waits for it: on_reply is not called afterwards.
  ~receiver();

 private:
  void run();
  void receive_one();

  std::set<net::ipv4> own_;
  handler on_reply_;
  debug_output debug_;
  net::udp_socket socket_;
  int stop_event_ = -1;
  std::thread thread_;
};

}  // namespace setip
