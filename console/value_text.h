#pragma once
// The values that the console's edit fields show and read back: unsigned
// integers, real numbers and IPv4 addresses (dotted decimal). A text that
// does not parse raises "Invalid data failed to parse".

#include <cstdint>
#include <string>

namespace kvnd {

struct ip_address {
  std::uint32_t value = 0;
  friend bool operator==(const ip_address&, const ip_address&) = default;
};

std::string to_text(unsigned int value);
std::string to_text(double value);
std::string to_text(ip_address value);

template <class T>
T parse_value(const std::string& text);

template <>
unsigned int parse_value<unsigned int>(const std::string& text);
template <>
double parse_value<double>(const std::string& text);
template <>
ip_address parse_value<ip_address>(const std::string& text);

}  // namespace kvnd
