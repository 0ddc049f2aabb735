#pragma once
// The sockets side of one transfer, the link of the version-2 engine
// (common/ferrycast/v2/engine.h): a UDP socket on an ephemeral port, the
// open command sent to the peer's command port, datagrams to and from the
// peer's data port, the caller's datagram transform, the pacing of a put,
// and the cancel event, which ends every wait, the pacing's included, at
// once. Failures are protocol errors {stage, minor, value}; cancellation is
// {Terminated, None, 0}.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/ferrycast/v2/engine.h"
#include "common/ferrycast/v2/wire.h"
#include "common/net/address.h"
#include "common/net/socket.h"
#include "ferrycast2/cancel_event.h"
#include "ferrycast2/crypto.h"
#include "ferrycast2/src/pacing.h"

namespace ferrycast2::detail {

class channel final : public kvnd::ferrycast::v2::engine::link {
 public:
  using clock = std::chrono::steady_clock;

  // One wait for an answer, and how often a request is sent before the peer
  // counts as silent.
  static constexpr std::chrono::milliseconds wait{5000};
  static constexpr unsigned attempts = 3;

  // cancel and crypto may be null; kbits is the rate a put is paced at.
  channel(net::ipv4 peer, std::uint32_t kbits, cancel_event* cancel, ICrypto* crypto);
  channel(const channel&) = delete;
  channel& operator=(const channel&) = delete;

  std::uint16_t local_port() const override { return port_; }

  // Sends the open command up to `attempts` times, `wait` apart, until the
  // peer's command port answers, and returns the command's result. No
  // answer: {InitializeRsp, RetriesExhausted, attempts}; an answer that is
  // not a well-formed reply: {InitializeRsp, CommandId or Size, ...}.
  std::span<const std::uint8_t> open(std::uint8_t code, std::span<const std::uint8_t> argument) override;
  // From now on data goes to this session at the peer's data port.
  void attach(std::uint16_t session, std::uint16_t data_port) override;
  std::uint16_t session() const override { return session_; }

  void send(std::uint32_t stage, std::span<const std::uint8_t> datagram) override;
  // One datagram from the peer's data port, or nothing after one wait. A
  // datagram from anywhere else fails {stage, Read, 0}.
  std::optional<std::span<const std::uint8_t>> receive(std::uint32_t stage) override;

  // A put's pacing: the next packet waits for its time on the cancel event.
  void start_round() override { pace_.restart(); }
  void sent(std::uint32_t length) override { pause_until(pace_.sent(length)); }
  // Fails at once when the transfer has been cancelled.
  void check_cancelled() override;

 private:
  // Waits for a datagram or the cancel event: true when one is waiting.
  bool wait_readable(std::uint32_t stage, std::chrono::milliseconds wait);
  // Receives one datagram into buffer_ (decoded); its length.
  std::size_t receive_from(std::uint32_t stage, net::endpoint& from);
  void send_to(std::uint32_t stage, std::span<const std::uint8_t> datagram, const net::endpoint& to);
  std::optional<std::size_t> await_reply();
  // Waits until the time given unless cancelled first.
  void pause_until(clock::time_point until);

  static constexpr std::size_t buffer_size = 1544;
  // What a transform may add to a datagram.
  static constexpr std::size_t crypto_room = 18;

  net::ipv4 peer_;
  pacing pace_;
  int cancel_fd_ = -1;
  ICrypto* crypto_ = nullptr;
  net::udp_socket socket_;
  std::uint16_t port_ = 0;
  std::uint16_t session_ = 0;
  net::endpoint server_;
  std::uint8_t buffer_[buffer_size];
};

}  // namespace ferrycast2::detail
