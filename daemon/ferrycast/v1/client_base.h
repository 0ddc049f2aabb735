#pragma once
// What both directions of a version-1 client share: one UDP socket connected
// to the modem's port 49153, so that only the modem is heard, and waits of
// one readiness wait with the time-out followed by one read.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "common/io/input_stream.h"
#include "common/net/address.h"
#include "common/net/socket.h"
#include "daemon/ferrycast/v1/wire.h"

namespace kvnd::ferrycast::v1::client {

struct settings {
  // One wait for a datagram.
  std::chrono::milliseconds wait{8000};
  // Sends of a request (SendRequest, Initialize, Failures) before giving up.
  unsigned attempts = 3;
  // Pacing of the transmitter and the rate asked for by the receiver, kbit/s.
  std::uint32_t rate = 512;
  // The transmitter lets the modem settle this long before it announces
  // the file.
  std::chrono::milliseconds settle{3000};
  // As in version 2: volunteered lists without any datagram in between after
  // which a receiver gives the transfer up.
  unsigned silent_rounds = 3;
  // Multicast interface of the socket (any: the system's choice).
  net::ipv4 interface_address;
};

class base {
 public:
  base(const base&) = delete;
  base& operator=(const base&) = delete;
  virtual ~base() = default;

 protected:
  static constexpr std::size_t buffer_size = 1544;

  base(net::ipv4 peer, const settings& config) : peer_(peer), config_(config) {}

  // The socket of one transfer, closed again however the transfer ends.
  class transfer_socket {
   public:
    explicit transfer_socket(base& owner);
    transfer_socket(const transfer_socket&) = delete;
    transfer_socket& operator=(const transfer_socket&) = delete;
    ~transfer_socket();

   private:
    base& owner_;
  };

  void send(std::span<const std::uint8_t> datagram);
  // One datagram from the modem, or nothing after one wait.
  std::optional<io::packet::input_stream> receive();
  // The head of a datagram; one too short for it fails {stage, Size, length}.
  static head read_head_of(io::packet::input_stream& datagram, std::uint32_t stage);

  const settings& config() const { return config_; }

 private:
  void open_socket();
  void close_socket();

  net::ipv4 peer_;
  settings config_;
  net::udp_socket socket_;
  std::uint8_t buffer_[buffer_size];
};

}  // namespace kvnd::ferrycast::v1::client
