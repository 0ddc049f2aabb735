#pragma once
// The console's way to the daemon: one request frame of one or more
// commands to 127.0.0.1:49155, one attempt, a wait of 5000 ms. While the
// user-interface thread waits it lets go of the terminal.

#include <chrono>
#include <cstdint>
#include <span>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/transaction.h"

namespace kvnd {

// A result that starts with a status byte, read as a signed byte: 0 or more
// is success (the rest is returned); a negative one fails with the text that
// follows it, or without text with "multi-command not implemented" (0x80),
// "unspecified multi-command error" (0x81) or "multi-command error N". An
// empty result fails with "bad multi-command response".
io::packet::input_stream after_status(std::span<const std::uint8_t> result);

// The layouts without a status byte still carry the daemon's error result
// when a command fails; these tell the two apart.
// A result of exactly `size` bytes; anything else is read as an error result.
io::packet::input_stream sized(std::span<const std::uint8_t> result, std::size_t size);
// A result whose first field is a small number (a length, a flag): a
// negative first byte can only be an error result.
io::packet::input_stream leading_small(std::span<const std::uint8_t> result);
// A command without result: empty, or an error result.
void no_result(std::span<const std::uint8_t> result);

class request {
 public:
  static constexpr std::chrono::milliseconds wait{5000};

  explicit request(std::uint8_t code);

  io::packet::output_stream& payload() { return transaction_.payload(); }
  // Ends the current command and starts the next one.
  request& then(std::uint8_t code);
  // Fails with "A timeout occured processing your request!" without reply.
  void send();

  // The results in command order, each taken once.
  std::span<const std::uint8_t> next();
  io::packet::input_stream status_result() { return after_status(next()); }

 private:
  multicommand::transaction transaction_;
  bool first_ = true;
};

}  // namespace kvnd
