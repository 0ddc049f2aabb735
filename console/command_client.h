#pragma once
// The console's way to the daemon: one request frame of one or more
// commands to 127.0.0.1:49155, one attempt, a wait of 5000 ms. While the
// user-interface thread waits it lets go of the terminal.

#include <chrono>
#include <cstdint>
#include <span>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/reply_status.h"
#include "common/mcmd/transaction.h"

namespace kvnd {

// Results read as the protocol reads them (common/mcmd/reply_status.h).
using multicommand::after_status;
using multicommand::leading_small;
using multicommand::no_result;
using multicommand::sized;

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
