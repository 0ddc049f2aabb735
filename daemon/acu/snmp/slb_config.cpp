/*
 * Cuts the text at its first two spaces and at the first four double quotes after them, then
 * accepts the result if the address parses as IPv4.
 */
#include "daemon/acu/snmp/slb_config.h"

#include <array>
#include <stdexcept>

#include "common/net/address.h"

namespace kvnd::acu {

slb_config parse_slb_config(const std::string& text) {
  const auto invalid_format = [] { return std::runtime_error("Invalid Format!"); };
  const std::size_t first_space = text.find(' ');
  const std::size_t second_space = first_space == std::string::npos ? first_space : text.find(' ', first_space + 1);
  if (second_space == std::string::npos) throw invalid_format();
  std::array<std::size_t, 4> quotes{};
  std::size_t from = second_space + 1;
  for (std::size_t& quote : quotes) {
    quote = text.find('"', from);
    if (quote == std::string::npos) throw invalid_format();
    from = quote + 1;
  }
  slb_config config{text.substr(0, first_space), text.substr(first_space + 1, second_space - first_space - 1),
                    text.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1),
                    text.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1)};
  if (!net::ipv4::parse(config.address)) throw std::runtime_error("Invalid IP Address");
  return config;
}

}  // namespace kvnd::acu
