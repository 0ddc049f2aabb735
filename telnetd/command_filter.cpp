#include "telnetd/command_filter.h"

#include "telnetd/telnet.h"

namespace telnet {

namespace {
constexpr std::uint8_t carriage_return = '\r';
constexpr std::uint8_t line_feed = '\n';
}  // namespace

std::size_t command_filter::remove_commands(std::span<std::uint8_t> bytes) {
  // The kept bytes never overtake the one being read, so the copy is safe.
  std::size_t kept = 0;
  for (const std::uint8_t byte : bytes) {
    if (is_data(byte)) bytes[kept++] = byte;
  }
  return kept;
}

bool command_filter::is_data(std::uint8_t byte) {
  switch (state_) {
    case state::data:
      return data(byte);
    case state::after_carriage_return:
      // Reset before data() runs, because data() may set a new state for an IAC or another
      // carriage return. A line feed or zero here is dropped, so CR LF and CR NUL both come out as
      // CR.
      state_ = state::data;
      return byte != 0 && byte != line_feed && data(byte);
    case state::command:
      command(byte);
      // The second IAC of a pair is kept, so 255 255 yields a single 255.
      return byte == iac;
    case state::option:
      state_ = state::data;
      handler_.command(verb_, byte);
      return false;
    case state::subnegotiation_option:
      option_ = byte;
      payload_size_ = 0;
      state_ = state::subnegotiation;
      return false;
    case state::subnegotiation:
      if (byte == iac) {
        state_ = state::subnegotiation_command;
      } else {
        keep_payload(byte);
      }
      return false;
    case state::subnegotiation_command:
      subnegotiation_command(byte);
      return false;
  }
  return false;
}

bool command_filter::data(std::uint8_t byte) {
  if (byte == iac) {
    state_ = state::command;
    return false;
  }
  if (byte == carriage_return) state_ = state::after_carriage_return;
  return true;
}

void command_filter::command(std::uint8_t byte) {
  switch (byte) {
    case will:
    case wont:
    case do_:
    case dont:
      verb_ = byte;
      state_ = state::option;
      break;
    case sb:
      state_ = state::subnegotiation_option;
      break;
    default:  // IAC IAC is a data byte; anything else a two-byte command
      state_ = state::data;
      break;
  }
}

void command_filter::subnegotiation_command(std::uint8_t byte) {
  if (byte == se) {
    state_ = state::data;
    // A size above the capacity marks an overflow; such a subnegotiation is dropped whole instead
    // of being passed on cut short.
    if (payload_size_ <= payload_capacity) handler_.subnegotiation(option_, {payload_.data(), payload_size_});
    return;
  }
  // IAC IAC is an escaped 255; any other command inside is not ours to keep.
  if (byte == iac) keep_payload(byte);
  state_ = state::subnegotiation;
}

void command_filter::keep_payload(std::uint8_t byte) {
  // Bytes beyond the capacity are not stored, and the count stops one above it. With a capacity of
  // 4, the fifth byte and all later ones leave the size at 5.
  if (payload_size_ < payload_capacity) payload_[payload_size_] = byte;
  if (payload_size_ <= payload_capacity) ++payload_size_;
}

}  // namespace telnet
