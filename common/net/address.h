#pragma once
// IPv4 and Ethernet addresses as the wire and the parameter files carry them.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_in;

namespace net {

// An IPv4 address held as a 32-bit number whose most significant byte is the
// first dotted-decimal number.
class ipv4 {
 public:
  constexpr ipv4() = default;
  constexpr explicit ipv4(std::uint32_t value) : value_(value) {}
  constexpr ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
      : value_(std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d) {}

  static constexpr ipv4 any() { return ipv4(0); }
  static constexpr ipv4 broadcast() { return ipv4(0xFFFFFFFF); }
  static constexpr ipv4 loopback() { return ipv4(127, 0, 0, 1); }

  // Four decimal numbers 0..255 separated by "."; nothing else.
  static std::optional<ipv4> parse(std::string_view text);

  constexpr std::uint32_t value() const { return value_; }
  constexpr bool is_any() const { return value_ == 0; }
  // 224.0.0.0 to 239.255.255.255.
  constexpr bool is_multicast() const { return value_ >> 28 == 0xE; }
  std::string to_string() const;

  constexpr auto operator<=>(const ipv4&) const = default;

 private:
  std::uint32_t value_ = 0;
};

// An address and a port, both in host order.
struct endpoint {
  ipv4 address;
  std::uint16_t port = 0;

  sockaddr_in to_sockaddr() const;
  static endpoint from_sockaddr(const sockaddr_in& address);
  std::string to_string() const;

  constexpr auto operator<=>(const endpoint&) const = default;
};

// Six bytes in transmission order.
using ethernet = std::array<std::uint8_t, 6>;

constexpr ethernet ethernet_broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::string to_string(const ethernet& address);

}  // namespace net
