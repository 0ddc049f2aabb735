#pragma once
// Thin RAII wrappers over IPv4 sockets. Every failing call throws posix::error
// with its error number; calls on a closed socket throw socket::not_open and
// opening an open one throws socket::already_open.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "common/net/address.h"

namespace net {

class socket {
 public:
  class not_open : public std::runtime_error {
   public:
    not_open() : std::runtime_error("socket not open") {}
  };
  class already_open : public std::runtime_error {
   public:
    already_open() : std::runtime_error("socket already open") {}
  };

  socket() = default;
  socket(socket&& other) noexcept;
  socket& operator=(socket&& other) noexcept;
  socket(const socket&) = delete;
  socket& operator=(const socket&) = delete;
  ~socket();

  bool is_open() const { return fd_ >= 0; }
  int fd() const;
  void close();

  void set_non_blocking(bool on);
  void set_type_of_service(std::uint8_t tos);
  void set_broadcast(bool on);
  void set_reuse_address(bool on);
  void set_receive_timeout_ms(int milliseconds);
  void bind(const endpoint& local);
  endpoint local_endpoint() const;

 protected:
  void open(int type);
  explicit socket(int fd) : fd_(fd) {}
  void set_option(int level, int name, int value);

 private:
  int fd_ = -1;
};

class udp_socket : public socket {
 public:
  void open();

  void send_to(std::span<const std::uint8_t> datagram, const endpoint& to);
  // Receives one datagram into buffer (a longer one is cut to its size).
  std::size_t receive_from(std::span<std::uint8_t> buffer, endpoint& from);
  // Waits up to timeout_ms (0: not at all) for a datagram to be waiting.
  bool wait_readable(int timeout_ms) const;

  // Fixes the peer: send() goes to it and only its datagrams are received.
  void connect(const endpoint& peer);
  void send(std::span<const std::uint8_t> datagram);
  std::size_t receive(std::span<std::uint8_t> buffer);

  void set_multicast_interface(ipv4 interface_address);
  void set_multicast_ttl(int ttl);

  void join_group(ipv4 group, ipv4 interface_address);
  void leave_group(ipv4 group, ipv4 interface_address);
};

class tcp_socket : public socket {
 public:
  tcp_socket() = default;

  void open();

  void connect(const endpoint& peer);
  void listen(int backlog);
  tcp_socket accept(endpoint* peer = nullptr);

  // Sends every byte (repeating partial sends).
  void send_all(std::span<const std::uint8_t> bytes);
  // One receive; 0 means the peer closed the connection.
  std::size_t receive_some(std::span<std::uint8_t> buffer);

 private:
  explicit tcp_socket(int fd) : socket(fd) {}
};

}  // namespace net
