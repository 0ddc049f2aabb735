#include "daemon/acu/channels/peer_config.h"

#include <charconv>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kvnd::acu {

namespace {

// The whole text as a decimal number within [low, high].
template <class T>
bool parse_decimal(const std::string& text, T low, T high, T& value) {
  long long number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end || number < low || number > high) return false;
  value = static_cast<T>(number);
  return true;
}

}  // namespace

peer_config parse_peer_config(std::string_view text) {
  std::istringstream fields{std::string(text)};
  std::string address, port, timeout;
  fields >> address >> port >> timeout;

  peer_config config;
  const auto ip = net::ipv4::parse(address);
  if (!ip) throw std::runtime_error("Invalid IP Address");
  config.peer.address = *ip;
  if (!parse_decimal<std::uint16_t>(port, 0, std::numeric_limits<std::uint16_t>::max(), config.peer.port)) {
    throw std::runtime_error("Invalid port");
  }
  config.timeout_ms = parse_timeout_field(timeout);
  return config;
}

}  // namespace kvnd::acu
