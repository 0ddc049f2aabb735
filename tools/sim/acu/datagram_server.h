#pragma once
// The UDP face of a simulated controller: every datagram received is handed
// to the controller, whose reply goes back to the sender at once or after a
// delay. Single-threaded.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/net/address.h"
#include "common/net/socket.h"

namespace tarv::sim {

struct datagram_reply {
  std::vector<std::uint8_t> bytes;
  std::chrono::milliseconds delay{0};
};

class datagram_server {
 public:
  // The reply to one datagram; nothing to stay silent.
  using responder = std::function<std::optional<datagram_reply>(std::span<const std::uint8_t>)>;

  datagram_server(const net::endpoint& listen, responder answer);

  // The address the server listens on (its port when 0 was asked for).
  net::endpoint local() const { return socket_.local_endpoint(); }
  // Serves until the process ends.
  [[noreturn]] void run();

 private:
  struct pending {
    std::chrono::steady_clock::time_point due;
    net::endpoint to;
    std::vector<std::uint8_t> bytes;
  };

  void receive_one();
  void send_due();
  int wait_ms() const;

  net::udp_socket socket_;
  responder answer_;
  std::vector<pending> pending_;
};

}  // namespace tarv::sim
