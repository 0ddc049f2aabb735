#pragma once
// Takes the telnet commands out of the bytes a client sends, leaving what is
// meant for the terminal. It is a state machine fed one byte at a time, so a
// command cut between two reads is recognised when its rest arrives; it hands
// the commands to its events and never touches a descriptor.
//
//   IAC WILL|WONT|DO|DONT option   a three-byte command: events.command()
//   IAC SB option ... IAC SE       a subnegotiation: events.subnegotiation(),
//                                  IAC IAC inside it standing for one 255
//   IAC IAC                        the data byte 255
//   IAC and any other byte         a two-byte command (NOP, AYT, ...): dropped
//   CR NUL, CR LF                  the telnet end of line: only the CR is kept,
//                                  for the terminal maps it to a newline

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace telnet {

class command_filter {
 public:
  class events {
   public:
    virtual void command(std::uint8_t verb, std::uint8_t option) = 0;
    virtual void subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) = 0;

   protected:
    ~events() = default;
  };

  // Subnegotiations with a longer payload are dropped without an event.
  static constexpr std::size_t payload_capacity = 64;

  explicit command_filter(events& handler) : handler_(handler) {}
  command_filter(const command_filter&) = delete;
  command_filter& operator=(const command_filter&) = delete;

  // Removes the commands from bytes in place; returns how many data bytes
  // now lead it.
  std::size_t remove_commands(std::span<std::uint8_t> bytes);

 private:
  enum class state {
    data,
    after_carriage_return,
    command,
    option,
    subnegotiation_option,
    subnegotiation,
    subnegotiation_command,
  };

  bool is_data(std::uint8_t byte);
  bool data(std::uint8_t byte);
  void command(std::uint8_t byte);
  void subnegotiation_command(std::uint8_t byte);
  void keep_payload(std::uint8_t byte);

  events& handler_;
  state state_ = state::data;
  std::uint8_t verb_ = 0;
  std::uint8_t option_ = 0;
  std::array<std::uint8_t, payload_capacity> payload_{};
  std::size_t payload_size_ = 0;  // beyond the capacity when too long
};

}  // namespace telnet
