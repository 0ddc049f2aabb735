#pragma once
// Requests to many units at once over one UDP socket: each request is one
// frame (frame.h) with a transaction identifier of its own, sent again after
// each wait without a reply, the same frame every time, so that a late reply
// to an earlier attempt still completes it. A reply counts only when it comes
// from the unit's address and port with the request's identifier.
//
// Not thread-safe: one thread runs the client (its owner's loop) and every
// callback runs on it, from handle_readable() or handle_timeouts().

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "common/net/address.h"
#include "common/net/socket.h"
#include "fleet/protocol/frame.h"

namespace fleet::protocol {

using clock = std::chrono::steady_clock;

// How long to wait for each attempt and how many to make: a unit on the LAN
// answers in a millisecond; one behind a satellite link in 600 ms or more,
// and the link loses datagrams.
struct retry_policy {
  std::chrono::milliseconds wait{500};
  unsigned attempts = 3;
};

class command_client {
 public:
  // The reply, or nothing when the last attempt went unanswered.
  using completion = std::function<void(std::optional<reply>)>;

  // A socket on an ephemeral port of every address (or of `local`).
  explicit command_client(net::ipv4 local = net::ipv4::any());
  command_client(const command_client&) = delete;
  command_client& operator=(const command_client&) = delete;

  // Sends the first attempt at once. A frame that does not fit one datagram
  // throws std::length_error before anything is sent.
  void send(net::ipv4 unit, std::span<const command> commands, retry_policy policy, completion done);

  int fd() const { return socket_.fd(); }
  // Reads every datagram waiting and completes the requests they answer.
  void handle_readable();
  // Sends again what waited long enough, and completes with nothing what
  // ran out of attempts.
  void handle_timeouts(clock::time_point now = clock::now());
  // When handle_timeouts() has work next; nothing while no request is open.
  std::optional<clock::time_point> next_deadline() const;

  std::size_t in_flight() const { return open_.size(); }
  std::uint64_t datagrams_sent() const { return sent_; }
  std::uint64_t datagrams_received() const { return received_; }

  // Runs the client alone until every open request has completed (for
  // programs that ask a few units and wait).
  void run_until_idle();

 private:
  struct key {
    std::uint32_t unit;
    std::uint16_t transaction;
    auto operator<=>(const key&) const = default;
  };
  struct request {
    bytes frame;
    retry_policy policy;
    unsigned attempts_made = 0;
    std::multimap<clock::time_point, key>::iterator deadline;
    completion done;
  };

  void transmit(const key& k, request& r, clock::time_point now);
  void complete(std::map<key, request>::iterator it, std::optional<reply> answer);

  net::udp_socket socket_;
  std::map<key, request> open_;
  std::multimap<clock::time_point, key> deadlines_;
  std::uint16_t next_transaction_ = 1;
  std::uint64_t sent_ = 0;
  std::uint64_t received_ = 0;
};

// One request and its reply, waited for on the spot; nothing when the unit
// did not answer.
std::optional<reply> call(net::ipv4 unit, std::span<const command> commands, retry_policy policy);

}  // namespace fleet::protocol
