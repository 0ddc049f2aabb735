#include "tools/sim/acu/vexa/fault_rule.h"

#include <stdexcept>

#include "tools/sim/acu/command_line.h"

namespace tarv::sim {

fault_rule parse_fault_rule(const std::string& text, bool with_argument) {
  const std::size_t equals = text.find('=');
  if (with_argument != (equals != std::string::npos)) {
    throw std::invalid_argument("expected TYPE[:COUNT]" + std::string(with_argument ? "=VALUE" : "") + ", not '" +
                                text + "'");
  }
  const std::string selector = text.substr(0, equals);
  // Searched only before the "=", so an argument may contain colons. "2:3=500" gives type 2, count
  // 3, argument "500".
  const std::size_t colon = selector.find(':');
  fault_rule rule;
  const unsigned type = whole_number(selector.substr(0, colon));
  if (type > 255) throw std::invalid_argument("message type out of range: '" + text + "'");
  rule.type = static_cast<std::uint8_t>(type);
  // Without a count it stays 0, which covers every request.
  if (colon != std::string::npos) rule.count = whole_number(selector.substr(colon + 1));
  if (with_argument) rule.argument = text.substr(equals + 1);
  return rule;
}

}  // namespace tarv::sim
