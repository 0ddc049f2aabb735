#include "console/command_client.h"

#include <stdexcept>
#include <string>

#include "console/chui/terminal_lock.h"

namespace kvnd {

request::request(std::uint8_t code) : transaction_(net::ipv4::loopback(), 1, wait, code) {}

request& request::then(std::uint8_t code) {
  transaction_.add_command(code);
  return *this;
}

void request::send() {
  chui::terminal_released released;
  transaction_.send();
}

std::span<const std::uint8_t> request::next() {
  if (!transaction_.has_result()) throw multicommand::bad_response();
  if (!first_) transaction_.next_result();
  first_ = false;
  return transaction_.result().rest();
}

}  // namespace kvnd
