#pragma once
// What both directions of a version-2 client share: the data socket of one
// transfer, the open command sent over the command protocol to the peer's
// command port, datagrams to and from the server's data port, and the
// pacing of a put by a monotonic sleep. Every wait is a readiness wait with
// the time-out followed by one read. The transfers themselves are the
// engine's (common/ferrycast/v2/engine.h), which this is the link of.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "common/ferrycast/v2/engine.h"
#include "common/net/address.h"
#include "common/net/socket.h"
#include "daemon/ferrycast/pacer.h"

namespace kvnd::ferrycast::v2::client {

struct settings {
  // One wait for a reply or a datagram.
  std::chrono::milliseconds wait{2000};
  // Sends of an open command, and Failures polls of a transmitter.
  unsigned attempts = 3;
  // The client's own pacing in bit/s; a get asks the server for the same
  // number.
  std::uint32_t rate = 1'000'000;
  // A receiver that hears nothing volunteers its list of missing packets
  // after 3 waits and then after every 10; after this many volunteered lists
  // without any datagram in between it gives the transfer up.
  unsigned silent_rounds = 3;
};

class base : protected engine::link {
 public:
  base(const base&) = delete;
  base& operator=(const base&) = delete;
  ~base() override = default;

 protected:
  static constexpr std::size_t buffer_size = 1544;

  base(net::ipv4 peer, const settings& config) : peer_(peer), config_(config), pace_(config.rate) {}

  // The data socket of one transfer: opened on an ephemeral port, closed
  // again however the transfer ends.
  class transfer_socket {
   public:
    explicit transfer_socket(base& owner);
    transfer_socket(const transfer_socket&) = delete;
    transfer_socket& operator=(const transfer_socket&) = delete;
    ~transfer_socket();

   private:
    base& owner_;
  };

  // Sends the open command with its argument from the data socket to the
  // peer's command port until a reply comes, and returns the command's
  // result. The reply must be well formed (type 0x44, exactly as long as it
  // announces).
  std::span<const std::uint8_t> open(std::uint8_t code, std::span<const std::uint8_t> argument) override;
  // Data from now on goes to this session at the server's data port.
  void attach(std::uint16_t session, std::uint16_t data_port) override;

  void send(std::uint32_t stage, std::span<const std::uint8_t> datagram) override;
  // One datagram from the server's data port, or nothing after one wait.
  // A datagram from anywhere else fails {stage, Read, 0}.
  std::optional<std::span<const std::uint8_t>> receive(std::uint32_t stage) override;

  // Pacing at the configured rate (bit/s), sleeping between packets.
  void start_round() override { pace_.restart(); }
  void sent(std::uint32_t length) override { pace_.sent(length); }

  std::uint16_t local_port() const override { return port_; }
  std::uint16_t session() const override { return session_; }
  const settings& config() const { return config_; }
  // The engine's values for this client: the configured polls, silent
  // rounds and rate; a get's result is read by its length first.
  engine::parameters parameters() const { return {config_.attempts, config_.silent_rounds, config_.rate, false}; }

 private:
  void open_socket();
  void close_socket();
  bool wait_readable(std::uint32_t stage, std::chrono::milliseconds wait);
  std::size_t receive_from(std::uint32_t stage, net::endpoint& from);
  std::optional<std::size_t> await_reply();

  net::ipv4 peer_;
  settings config_;
  pacer pace_;
  net::udp_socket socket_;
  std::uint16_t port_ = 0;
  std::uint16_t session_ = 0;
  net::endpoint server_;
  std::uint8_t buffer_[buffer_size];
};

}  // namespace kvnd::ferrycast::v2::client
