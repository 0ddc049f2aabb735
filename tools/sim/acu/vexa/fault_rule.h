#pragma once
// Which requests a simulated fault hits: those of one message type, all of
// them or only the first few (resends count as requests).

#include <cstdint>
#include <string>

namespace tarv::sim {

struct fault_rule {
  std::uint8_t type = 0;
  unsigned count = 0;    // the first count requests of the type; 0: every one
  std::string argument;  // what the fault needs to know, e.g. a delay

  // nth: the request's number among those of its type, from 1.
  bool covers(std::uint8_t message_type, unsigned nth) const {
    return message_type == type && (count == 0 || nth <= count);
  }
};

// "TYPE[:COUNT]", and with an argument "TYPE[:COUNT]=ARGUMENT". Fails with
// std::invalid_argument.
fault_rule parse_fault_rule(const std::string& text, bool with_argument);

}  // namespace tarv::sim
