/*
 * Turns readable notation into the byte vectors that tests send and compare, joins them, and
 * renders them back as hexadecimal text.
 */
#pragma once
// Building byte strings for protocol tests: hex("00 43 01") + text("abc").

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::testing {

using bytes = std::vector<std::uint8_t>;

// Blank-separated hexadecimal bytes.
inline bytes hex(std::string_view text) {
  bytes result;
  std::istringstream in{std::string(text)};
  std::string byte;
  while (in >> byte) result.push_back(static_cast<std::uint8_t>(std::strtoul(byte.c_str(), nullptr, 16)));
  return result;
}

inline bytes text(std::string_view s) { return bytes(s.begin(), s.end()); }

// The left side is taken by value, so a chain such as hex(...) + text(...) grows one vector.
inline bytes operator+(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::string to_hex(const bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t v : b) {
    if (!s.empty()) s += ' ';
    // High nibble first: 0x4A becomes "4A".
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

}  // namespace tarv::testing
