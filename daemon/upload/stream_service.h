#pragma once
// The TCP stream service: a listening socket on port 49152 (any address)
// and its thread, which gives every accepted connection a detached thread of
// its own (stream_connection). start() and stop() are called on the main
// thread. At most max_connections are served at once, and none while fewer
// than descriptor_reserve descriptors would be left to the rest of the
// unit: a connection beyond them is answered at once with the service's
// refusal (0 and "too many connections") and closed, so that clients that
// stall can take neither the descriptors the engine's polls need nor the
// service from those that come after them. While no descriptor is free
// for a new connection at all the listening thread rests until a
// connection ends (net/accept_rest.h).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "common/net/socket.h"

namespace kvnd {

class stream_service {
 public:
  stream_service() = default;
  stream_service(const stream_service&) = delete;
  stream_service& operator=(const stream_service&) = delete;
  // Stops a service that is still running.
  ~stream_service();

  // Opens, binds and listens ("socket already open" when running) and starts
  // the listening thread. timeout bounds every wait of the connections.
  void start(std::chrono::milliseconds timeout);
  // Ends the listening thread and closes the socket ("socket not open" when
  // not running). Connections in progress are ended (their sockets shut
  // down) and waited for, up to stop_wait, so that the files they received
  // go with them.
  void stop();

  static constexpr std::chrono::seconds stop_wait{5};
  // An editor uses one connection at a time; a unit is rarely reached by
  // more than a few.
  static constexpr std::size_t max_connections = 16;
  // Descriptors left to the rest of the unit (modem and antenna polls, file
  // transfers, logs): each connection holds at most three (its socket, the
  // file it receives, the file it sends).
  static constexpr std::size_t descriptor_reserve = 128;

 private:
  // Counts the connections that have ended, and holds the sockets of those
  // being served. Shared with their detached threads, which may outlive the
  // service.
  struct ended_connections {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
    // A connection's descriptor is here from its accept until just before
    // its thread closes it.
    std::unordered_set<int> serving;
    // Threads that have not yet let go of their connection.
    std::size_t alive = 0;
    // Wakes whoever waits on changed, as when a connection ended.
    void note();
    // A connection's thread has let go of it.
    void finished();
  };

  void listen_loop(std::chrono::milliseconds timeout);
  void accept_one(std::chrono::milliseconds timeout);
  // Whether one more connection may be served.
  bool room_for_one();
  // Waits until a connection ends, the service stops or the rest period is
  // over; ended_before is the count of ended connections before the accept
  // that failed.
  void rest(std::uint64_t ended_before);

  net::tcp_socket listener_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::shared_ptr<ended_connections> ended_ = std::make_shared<ended_connections>();
};

}  // namespace kvnd
