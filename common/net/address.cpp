/*
 * Converts IPv4 addresses, ports and Ethernet addresses between text, host-order numbers and the
 * sockaddr_in of the socket calls. Byte order changes in to_sockaddr and from_sockaddr, so the
 * rest of the code here works on plain numbers.
 */
#include "common/net/address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdio>

namespace net {

std::optional<ipv4> ipv4::parse(std::string_view text) {
  std::uint32_t value = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    unsigned number = 0;
    auto [next, ec] = std::from_chars(p, end, number);
    // from_chars takes no sign or leading blank here, and more than three digits are refused:
    // "0001" fails, while "010" is decimal 10.
    if (ec != std::errc() || next == p || next - p > 3 || number > 255) return std::nullopt;
    value = value << 8 | number;
    p = next;
  }
  if (p != end) return std::nullopt;
  return ipv4(value);
}

std::string ipv4::to_string() const {
  return std::to_string(value_ >> 24) + "." + std::to_string(value_ >> 16 & 0xFF) + "." +
         std::to_string(value_ >> 8 & 0xFF) + "." + std::to_string(value_ & 0xFF);
}

sockaddr_in endpoint::to_sockaddr() const {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  result.sin_addr.s_addr = htonl(address.value());
  return result;
}

endpoint endpoint::from_sockaddr(const sockaddr_in& address) {
  return {ipv4(ntohl(address.sin_addr.s_addr)), ntohs(address.sin_port)};
}

std::string endpoint::to_string() const { return address.to_string() + ":" + std::to_string(port); }

std::string to_string(const ethernet& address) {
  // Twelve hex digits, five colons and the terminating zero.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  return text;
}

}  // namespace net
