#pragma once
// The one reading of a command's result status. A handler's result starts
// with a status byte where its command says so; a failed command's result
// is always the daemon's error result, a status byte with bit 7 set
// followed by the failure's text (no length, no terminator): 0x80 when no
// handler has the code, 0x81 when the handler failed.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "common/io/input_stream.h"

namespace kvnd::multicommand {

constexpr std::uint8_t unsupported_status = 0x80;
constexpr std::uint8_t failed_status = 0x81;

// A status byte read as a signed byte: negative is a failure.
constexpr bool is_failure(std::uint8_t status) { return (status & 0x80) != 0; }

// A command the unit answered with an error result. Its text is the one that
// followed the status or, for a bare status, "multi-command not implemented"
// (0x80), "unspecified multi-command error" (0x81) or "multi-command error N"
// (N the status as a signed number).
class command_failure : public std::runtime_error {
 public:
  command_failure(std::uint8_t status, std::span<const std::uint8_t> text);
  std::uint8_t status() const { return status_; }
  bool unsupported() const { return status_ == unsupported_status; }

 private:
  std::uint8_t status_;
};

// A result that is not what its command gives: "bad multi-command response".
class bad_response : public std::runtime_error {
 public:
  bad_response() : std::runtime_error("bad multi-command response") {}
};

// A result that starts with a status byte: what follows a success. Fails with
// command_failure, or bad_response when the result is empty.
io::packet::input_stream after_status(std::span<const std::uint8_t> result);

// The layouts without a status byte still carry the error result when a
// command fails; these tell the two apart.
// A result of exactly `size` bytes; anything else is read as an error result
// (bad_response when it is none).
io::packet::input_stream sized(std::span<const std::uint8_t> result, std::size_t size);
// A result whose first field is a small number (a length, a flag): a
// negative first byte can only be an error result.
io::packet::input_stream leading_small(std::span<const std::uint8_t> result);
// A command without result: empty, or an error result.
void no_result(std::span<const std::uint8_t> result);

}  // namespace kvnd::multicommand
