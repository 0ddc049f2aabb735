#include "tools/sim/acu/seatel/seatel_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarv::sim {

namespace {

const std::string acknowledged = "\r\n>";
const std::string refusal = "ERR>";

// An empty list matches nothing, while an empty prefix matches every command. "m" covers register
// reads as well as the mW setting.
bool matches(const std::vector<std::string>& prefixes, const std::string& command) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return command.rfind(p, 0) == 0; });
}

// Four digits after the letter(s) at `from`, nothing else.
bool digits_value(const std::string& command, std::size_t from, std::size_t count, int& value) {
  // The exact length rules out missing and extra characters alike: with from 1 and count 4, T0945
  // gives 945 and T945 fails.
  if (command.size() != from + count) return false;
  value = 0;
  for (std::size_t i = from; i < command.size(); ++i) {
    // On failure value may hold part of the number, so callers use it only after true.
    if (command[i] < '0' || command[i] > '9') return false;
    value = value * 10 + (command[i] - '0');
  }
  return true;
}

// Degrees and whole minutes: DDMM or DDDMM.
std::string degrees_minutes(double angle, int degree_digits) {
  // The sign is dropped here and the callers add the hemisphere letter. With two degree digits
  // -7.25 becomes "0715", with three "00715".
  const double magnitude = std::fabs(angle);
  const int degrees = static_cast<int>(magnitude);
  // Minutes are cut, not rounded, and the cap keeps them from ever reading 60.
  const int minutes = std::min(59, static_cast<int>((magnitude - degrees) * 60));
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%02d", degree_digits, degrees, minutes);
  return text;
}

// An unfinished command waits in pending_, so it may arrive spread over several receive() calls,
// and one call may complete several commands.
class seatel_session final : public session {
 public:
  explicit seatel_session(seatel_controller& controller, std::string greeting)
      : controller_(controller), greeting_(std::move(greeting)) {}

  std::string greeting() override { return greeting_ + "\r\n"; }

  std::vector<exchange> receive(std::string_view bytes) override {
    std::vector<exchange> done;
    for (char c : bytes) {
      // H and S stand alone only where a command could begin; later they are ordinary characters.
      // "HT0945" and CR give two commands, H and T0945.
      if (pending_.empty() && (c == 'H' || c == 'S')) {
        done.push_back(controller_.answer(std::string(1, c)));
      } else if (pending_.empty() && (c == '\r' || c == '\n')) {
        // Skips the LF of a CR LF pair, which would otherwise begin the next command, and keeps
        // empty commands from reaching answer().
        continue;
      } else if (c == '\r') {
        done.push_back(controller_.answer(pending_));
        pending_.clear();
      } else {
        pending_ += c;
      }
    }
    return done;
  }

 private:
  seatel_controller& controller_;
  std::string greeting_;
  std::string pending_;
};

}  // namespace

seatel_controller::seatel_controller(seatel_settings settings, route vessel, state_schedule schedule,
                                     std::function<double()> clock)
    : settings_(std::move(settings)),
      vessel_(std::move(vessel)),
      schedule_(std::move(schedule)),
      clock_(std::move(clock)) {}

std::unique_ptr<session> seatel_controller::open_session() {
  return std::make_unique<seatel_session>(*this, settings_.greeting);
}

exchange seatel_controller::answer(const std::string& command) {
  exchange e{command, {}, matches(settings_.silent, command)};
  // Silence wins over the other faults and returns before reply_to(), so a silenced setting is not
  // stored either.
  if (e.silent) return e;
  // A refused command never gets to reply_to(), so its register stays as it was.
  e.reply = matches(settings_.refuse, command) ? refusal : reply_to(command);
  // The byte goes in behind the first character, which needs a reply that is not empty; every
  // branch above gives one.
  if (matches(settings_.corrupt, command)) e.reply.insert(1, 1, '\x01');
  return e;
}

std::string seatel_controller::reply_to(const std::string& command) {
  if (command == "H") return heading_reply();
  if (command == "S") return status_reply();
  if (command == "?@") return position_reply();
  // Has to come before setting_reply(): mW999 reads the polarization, but as a setting it would be
  // refused for its value 999.
  if (command.size() == 5 && command[0] == 'm' && command.compare(2, 3, "999") == 0) {
    return register_reply(command[1]);
  }
  return setting_reply(command);
}

std::string seatel_controller::position_reply() const {
  const fix here = vessel_.at(clock_());
  return "@" + degrees_minutes(here.latitude, 2) + (here.latitude < 0 ? ",S," : ",N,") +
         degrees_minutes(here.longitude, 3) + (here.longitude < 0 ? ",W," : ",E,") + "\r";
}

std::string seatel_controller::heading_reply() const {
  // Rounding comes before the wrap, so 359.96 gives 3600 and then 0, not a heading of 360.0.
  const int tenths = static_cast<int>(std::lround(vessel_.at(clock_()).heading * 10)) % 3600;
  char text[16];
  std::snprintf(text, sizeof text, "H%04d\r", tenths);
  return text;
}

std::string seatel_controller::status_reply() const {
  // Blockage and failure leave the first byte at 0x48; only searching lowers it to 0x40.
  char bytes[4] = {0x48, 0x40, 0x40, 0x40};  // tracking
  switch (schedule_.at(clock_())) {
    case antenna_state::searching:
      bytes[0] = 0x40;
      bytes[1] = 0x41;
      break;
    case antenna_state::blockage:
      bytes[1] = 0x44;
      break;
    case antenna_state::failure:
      bytes[3] = 0x41;
      break;
    case antenna_state::tracking:
      break;
  }
  // The length is passed because the array has no terminating zero.
  return "S" + std::string(bytes, sizeof bytes) + "\r";
}

std::string seatel_controller::register_reply(char letter) const {
  int value = -1;
  // A 16-bit register is read as two bytes, high and low, each of which fits three digits.
  // Longitude 945 is 3 * 256 + 177, so mh999 gives m0003 and mi999 gives m0177.
  switch (letter) {
    case 'h':
      value = longitude_ >> 8;
      break;
    case 'i':
      value = longitude_ & 0xFF;
      break;
    case 'q':
      value = frequency_ >> 8;
      break;
    case 'r':
      value = frequency_ & 0xFF;
      break;
    case 's':
      value = baud_ >> 8;
      break;
    case 't':
      value = baud_ & 0xFF;
      break;
    case 'W':
      value = polarization_;
      break;
    default:
      return "m9" + acknowledged;
  }
  char text[16];
  std::snprintf(text, sizeof text, "m0%03d", value);
  return text + acknowledged;
}

std::string seatel_controller::setting_reply(const std::string& command) {
  // Stuck affects storing only; a value out of range is still refused.
  const bool store = !matches(settings_.stuck, command);
  int value = 0;
  if (command[0] == 'T' && digits_value(command, 1, 4, value) && value < 3600) {
    if (store) longitude_ = static_cast<std::uint16_t>(value);
  } else if (command[0] == 'c' && digits_value(command, 1, 4, value)) {
    if (store) frequency_ = static_cast<std::uint16_t>(value);
  } else if (command[0] == 'd' && digits_value(command, 1, 4, value)) {
    // Four digits give at most 9999 * 4 = 39996, which fits the register.
    if (store) baud_ = static_cast<std::uint16_t>(std::min(value * 4, 0xFFFF));
  } else if (command.rfind("mW", 0) == 0) {
    if (!digits_value(command, 2, 3, value) || (value != 0 && value != 2 && value != 4)) return refusal;
    if (store) polarization_ = static_cast<std::uint16_t>(value);
  } else if (command[0] == 'T' || command[0] == 'c' || command[0] == 'd') {
    // Catches T, c and d commands that failed their check above, such as T3600, which would
    // otherwise be echoed as option commands.
    return refusal;
  }
  // Anything else is an option command the controller takes as it comes.
  return command + acknowledged;
}

}  // namespace tarv::sim
