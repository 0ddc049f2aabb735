#include "console/command_client.h"

#include <stdexcept>
#include <string>

#include "console/chui/terminal_lock.h"

namespace kvnd {

namespace {
constexpr std::uint8_t not_implemented = 0x80;
constexpr std::uint8_t unspecified = 0x81;

[[noreturn]] void bad_response() { throw std::runtime_error("bad multi-command response"); }
}  // namespace

io::packet::input_stream after_status(std::span<const std::uint8_t> result) {
  if (result.empty()) bad_response();
  const auto status = static_cast<std::int8_t>(result[0]);
  if (status >= 0) return io::packet::input_stream(result.subspan(1));
  if (result.size() > 1) throw std::runtime_error(std::string(result.begin() + 1, result.end()));
  if (result[0] == not_implemented) throw std::runtime_error("multi-command not implemented");
  if (result[0] == unspecified) throw std::runtime_error("unspecified multi-command error");
  throw std::runtime_error("multi-command error " + std::to_string(status));
}

io::packet::input_stream sized(std::span<const std::uint8_t> result, std::size_t size) {
  if (result.size() == size) return io::packet::input_stream(result);
  after_status(result);
  bad_response();
}

io::packet::input_stream leading_small(std::span<const std::uint8_t> result) {
  if (!result.empty() && static_cast<std::int8_t>(result[0]) < 0) after_status(result);
  return io::packet::input_stream(result);
}

void no_result(std::span<const std::uint8_t> result) {
  if (!result.empty()) after_status(result);
}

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
  if (!transaction_.has_result()) bad_response();
  if (!first_) transaction_.next_result();
  first_ = false;
  return transaction_.result().rest();
}

}  // namespace kvnd
