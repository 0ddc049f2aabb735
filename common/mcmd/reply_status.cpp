#include "common/mcmd/reply_status.h"

namespace kvnd::multicommand {

namespace {

std::string failure_text(std::uint8_t status, std::span<const std::uint8_t> text) {
  if (!text.empty()) return std::string(text.begin(), text.end());
  if (status == unsupported_status) return "multi-command not implemented";
  if (status == failed_status) return "unspecified multi-command error";
  return "multi-command error " + std::to_string(static_cast<std::int8_t>(status));
}

}  // namespace

command_failure::command_failure(std::uint8_t status, std::span<const std::uint8_t> text)
    : std::runtime_error(failure_text(status, text)), status_(status) {}

io::packet::input_stream after_status(std::span<const std::uint8_t> result) {
  if (result.empty()) throw bad_response();
  if (is_failure(result[0])) throw command_failure(result[0], result.subspan(1));
  return io::packet::input_stream(result.subspan(1));
}

io::packet::input_stream sized(std::span<const std::uint8_t> result, std::size_t size) {
  if (result.size() == size) return io::packet::input_stream(result);
  after_status(result);
  throw bad_response();
}

io::packet::input_stream leading_small(std::span<const std::uint8_t> result) {
  if (!result.empty() && is_failure(result[0])) after_status(result);
  return io::packet::input_stream(result);
}

void no_result(std::span<const std::uint8_t> result) {
  if (!result.empty()) after_status(result);
}

}  // namespace kvnd::multicommand
