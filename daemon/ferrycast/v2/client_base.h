#pragma once
// What both directions of a version-2 client share: the data socket of one
// transfer, the open command sent over the command protocol to the peer's
// command port, and datagrams to and from the server's data port. Every wait
// is a readiness wait with the time-out followed by one read.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "common/io/input_stream.h"
#include "common/net/address.h"
#include "common/net/socket.h"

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

class base {
 public:
  base(const base&) = delete;
  base& operator=(const base&) = delete;
  virtual ~base() = default;

 protected:
  static constexpr std::size_t buffer_size = 1544;

  base(net::ipv4 peer, const settings& config) : peer_(peer), config_(config) {}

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
  io::packet::input_stream open(std::uint8_t code, std::span<const std::uint8_t> argument);
  // Data from now on goes to this session at the server's data port.
  void attach(std::uint16_t session, std::uint16_t data_port);

  void send(std::uint32_t stage, std::span<const std::uint8_t> datagram);
  // One datagram from the server's data port, or nothing after one wait.
  // A datagram from anywhere else fails {stage, Read, 0}.
  std::optional<io::packet::input_stream> receive(std::uint32_t stage);

  std::uint16_t local_port() const { return port_; }
  std::uint16_t session() const { return session_; }
  const settings& config() const { return config_; }

 private:
  void open_socket();
  void close_socket();
  bool wait_readable(std::uint32_t stage, std::chrono::milliseconds wait);
  std::size_t receive_from(std::uint32_t stage, net::endpoint& from);
  std::optional<std::size_t> await_reply();

  net::ipv4 peer_;
  settings config_;
  net::udp_socket socket_;
  std::uint16_t port_ = 0;
  std::uint16_t session_ = 0;
  net::endpoint server_;
  std::uint8_t buffer_[buffer_size];
};

}  // namespace kvnd::ferrycast::v2::client
