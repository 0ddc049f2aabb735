/*
 * Holds the modem's deliberate faults and applies them. set() checks and stores one setting by its
 * key, lose() draws for one packet, and shape() changes a prepared answer.
 */
#include "tools/sim/modem/behaviour.h"

#include <charconv>
#include <stdexcept>

#include "daemon/mcmd/message.h"

namespace modem_sim {

namespace {
// The whole text must be a number: "12x", "-1" and empty text are all refused. The limit also
// keeps the caller's narrowing to 8 bits lossless.
unsigned number(const std::string& key, const std::string& value, unsigned highest) {
  unsigned result = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (ec != std::errc() || end != value.data() + value.size() || result > highest) {
    throw std::runtime_error("bad value for " + key + ": " + value);
  }
  return result;
}
}  // namespace

behaviour::behaviour() : random_(std::random_device{}()) {}

void behaviour::set(const std::string& key, const std::string& value) {
  if (key == "loss") {
    loss_ = number(key, value, 100);
  } else if (key == "silent") {
    silent_ = number(key, value, 1) == 1;
  } else if (key == "late") {
    late_ = std::chrono::milliseconds(number(key, value, 600'000));
  } else if (key == "area-zero") {
    area_zero_ = number(key, value, 1) == 1;
  } else if (key == "rx-level") {
    rx_level_ = static_cast<std::uint8_t>(number(key, value, 255));
  } else {
    throw std::runtime_error("unknown setting: " + key);
  }
}

// Draws 0 to 99, so a loss of 30 drops on 0 to 29 and 100 drops every packet.
bool behaviour::lose() { return loss_ > 0 && std::uniform_int_distribution<unsigned>(0, 99)(random_) < loss_; }

void behaviour::shape(kvnd::multicommand::response& rs) const {
  if (silent_) rs.reply_wanted = false;
  rs.delay = late_;
}

}  // namespace modem_sim
