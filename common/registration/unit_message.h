#pragma once
// A registration or status message from a unit, as the management system
// reads it: header (version 0, type 0x49, code 0x0080, sequence, item count)
// and tagged items.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kvnd::registration {

struct unit_message {
  // A registration starts with the empty item 0; anything else is a status
  // update.
  bool registration = false;
  std::uint8_t sequence = 0;
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> items;
};

// Fails with a runtime error that says what is wrong with the datagram.
unit_message decode(std::span<const std::uint8_t> datagram);

// "registration sequence 0 items 00= 01=0a4e0102ffffff000a4e0101 ...": tags
// and values in hexadecimal.
std::string describe(const unit_message& message);

}  // namespace kvnd::registration
