#pragma once
// The sockets side of one transfer: a UDP socket on an ephemeral port, the
// open command sent to the peer's command port, datagrams to and from the
// peer's data port, the caller's datagram transform, and the cancel event,
// which ends every wait at once. Failures are protocol errors {stage, minor,
// value}; cancellation is {Terminated, None, 0}.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/ferrycast/v2/wire.h"
#include "common/net/address.h"
#include "common/net/socket.h"
#include "ferrycast2/cancel_event.h"
#include "ferrycast2/crypto.h"

namespace ferrycast2::detail {

class channel {
 public:
  using clock = std::chrono::steady_clock;

  // One wait for an answer, and how often a request is sent before the peer
  // counts as silent.
  static constexpr std::chrono::milliseconds wait{5000};
  static constexpr unsigned attempts = 3;

  // cancel and crypto may be null.
  channel(net::ipv4 peer, cancel_event* cancel, ICrypto* crypto);
  channel(const channel&) = delete;
  channel& operator=(const channel&) = delete;

  std::uint16_t local_port() const { return port_; }

  // Sends the open command up to `attempts` times, `wait` apart, until the
  // peer's command port answers, and returns the command's result. No
  // answer: {InitializeRsp, RetriesExhausted, attempts}; an answer that is
  // not a well-formed reply: {InitializeRsp, CommandId or Size, ...}.
  std::span<const std::uint8_t> open(std::uint8_t code, std::span<const std::uint8_t> argument);
  // From now on data goes to this session at the peer's data port.
  void attach(std::uint16_t session, std::uint16_t data_port);
  std::uint16_t session() const { return session_; }

  void send(std::uint32_t stage, std::span<const std::uint8_t> datagram);
  // One datagram from the peer's data port, or nothing after one wait. A
  // datagram from anywhere else fails {stage, Read, 0}.
  std::optional<std::span<const std::uint8_t>> receive(std::uint32_t stage);

  // Waits until the time given unless cancelled first.
  void pause_until(clock::time_point until);
  // Fails at once when the transfer has been cancelled.
  void check_cancelled();

 private:
  // Waits for a datagram or the cancel event: true when one is waiting.
  bool wait_readable(std::uint32_t stage, std::chrono::milliseconds wait);
  // Receives one datagram into buffer_ (decoded); its length.
  std::size_t receive_from(std::uint32_t stage, net::endpoint& from);
  void send_to(std::uint32_t stage, std::span<const std::uint8_t> datagram, const net::endpoint& to);
  std::optional<std::size_t> await_reply();

  static constexpr std::size_t buffer_size = 1544;
  // What a transform may add to a datagram.
  static constexpr std::size_t crypto_room = 18;

  net::ipv4 peer_;
  int cancel_fd_ = -1;
  ICrypto* crypto_ = nullptr;
  net::udp_socket socket_;
  std::uint16_t port_ = 0;
  std::uint16_t session_ = 0;
  net::endpoint server_;
  std::uint8_t buffer_[buffer_size];
};

}  // namespace ferrycast2::detail
