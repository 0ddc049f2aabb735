#pragma once
// How the tool writes and reads what it shows: hardware addresses as six
// two-digit uppercase hexadecimal numbers joined by ":", and texts that came
// from the network.

#include <optional>
#include <string>
#include <string_view>

#include "common/net/address.h"

namespace setip {

// "02:00:5E:10:00:0A"
std::string hardware_text(const net::ethernet& hardware);

// Six pairs of hexadecimal digits, either case, joined by ":"; nothing else.
std::optional<net::ethernet> parse_hardware(std::string_view text);

// The text with every control character shown as "?", so that a unit's
// version cannot move the cursor or change a terminal's settings.
std::string printable(std::string_view text);

}  // namespace setip
