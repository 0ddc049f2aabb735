#include "setip/core/text.h"

#include <cstdio>

namespace setip {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hardware_text(const net::ethernet& hardware) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", hardware[0], hardware[1], hardware[2], hardware[3],
                hardware[4], hardware[5]);
  return text;
}

std::optional<net::ethernet> parse_hardware(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  net::ethernet hardware;
  for (std::size_t i = 0; i < hardware.size(); ++i) {
    // Pair i starts at 3 * i with its colon just before: for i = 2 the digits are at 6 and 7, the
    // colon at 5. The last digit is at 16, which the length check covers.
    const std::size_t at = 3 * i;
    if (i > 0 && text[at - 1] != ':') return std::nullopt;
    const int high = hex_digit(text[at]);
    const int low = hex_digit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    hardware[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return hardware;
}

std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Where char is signed, bytes from 0x80 up would compare as negative and turn into "?"; as
    // unsigned they pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace setip
