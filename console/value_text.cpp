#include "console/value_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "common/net/address.h"

namespace kvnd {

namespace {
[[noreturn]] void unparsable() { throw std::runtime_error("Invalid data failed to parse"); }

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // The text has a non-space here, so both searches succeed: "  12 " has first 2 and last 3,
  // giving two characters.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
}  // namespace

std::string to_text(unsigned int value) { return std::to_string(value); }

std::string to_text(double value) {
  std::ostringstream out;
  // The stream's default keeps six significant digits: 0.1234567 becomes "0.123457".
  out << value;
  return out.str();
}

std::string to_text(ip_address value) { return net::ipv4(value.value).to_string(); }

template <>
unsigned int parse_value<unsigned int>(const std::string& text) {
  const std::string t = trimmed(text);
  // Checked first because strtoull accepts a sign and would turn "-1" into a huge number.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) unparsable();
  errno = 0;
  const unsigned long long value = std::strtoull(t.c_str(), nullptr, 10);
  // errno catches overflow of the 64-bit value, the comparison anything from 4294967296 up.
  if (errno != 0 || value > 0xFFFFFFFFull) unparsable();
  return static_cast<unsigned int>(value);
}

template <>
double parse_value<double>(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty()) unparsable();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(t.c_str(), &end);
  // Refuses trailing characters as in "1.5x", values out of range, and the "inf" and "nan" that
  // strtod accepts.
  if (errno != 0 || *end != '\0' || !std::isfinite(value)) unparsable();
  return value;
}

template <>
ip_address parse_value<ip_address>(const std::string& text) {
  const auto address = net::ipv4::parse(trimmed(text));
  if (!address) unparsable();
  return {address->value()};
}

}  // namespace kvnd
