#pragma once
// The telnet protocol's command bytes and the options this server speaks.

#include <array>
#include <cstdint>

namespace telnet {

// Command bytes; every command starts with iac.
inline constexpr std::uint8_t se = 240;
inline constexpr std::uint8_t sb = 250;
inline constexpr std::uint8_t will = 251;
inline constexpr std::uint8_t wont = 252;
inline constexpr std::uint8_t do_ = 253;
inline constexpr std::uint8_t dont = 254;
inline constexpr std::uint8_t iac = 255;

// Options.
inline constexpr std::uint8_t echo = 1;
inline constexpr std::uint8_t suppress_go_ahead = 3;
inline constexpr std::uint8_t naws = 31;  // negotiate about window size
inline constexpr std::uint8_t remote_flow_control = 33;

// Sent to every new client: it is to leave echoing and flow control to us,
// and we echo and never send go-ahead.
inline constexpr std::array<std::uint8_t, 12> opening_commands{iac, do_,  echo, iac, do_,  remote_flow_control,
                                                               iac, will, echo, iac, will, suppress_go_ahead};

}  // namespace telnet
