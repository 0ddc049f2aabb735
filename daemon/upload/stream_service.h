#pragma once
// The TCP stream service: a listening socket on port 49152 (any address)
// and its thread, which gives every accepted connection a detached thread of
// its own (stream_connection). start() and stop() are called on the main
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "net/socket.h"

namespace kvnd {

class stream_service {
 public:
  static constexpr std::uint16_t port = 49152;

  stream_service() = default;
  stream_service(const stream_service&) = delete;
  stream_service& operator=(const stream_service&) = delete;
  // Stops a service that is still running.
  ~stream_service();

  // Opens, binds and listens ("socket already open" when running) and starts
  // the listening thread. timeout bounds every wait of the connections.
  void start(std::chrono::milliseconds timeout);
  // Ends the listening thread and closes the socket ("socket not open" when
  // not running). Connections in progress run to their end.
  void stop();

 private:
  void listen_loop(std::chrono::milliseconds timeout);
  void accept_one(std::chrono::milliseconds timeout);

  net::tcp_socket listener_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace kvnd
