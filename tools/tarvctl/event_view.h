#pragma once
// Events as the read-events command returns them, and how tarvctl shows them.

#include <cstdint>
#include <string>
#include <vector>

#include "common/io/input_stream.h"

namespace tarvctl {

struct event {
  std::uint32_t time = 0;
  std::uint8_t severity = 0;
  std::uint8_t category = 0;
  std::string text;

  bool operator==(const event&) const = default;
};

// The records of a read-events result (status byte, count, optional total).
std::vector<event> parse_events(io::packet::input_stream& result, bool backwards);

// "2026-12-14 14:11:19 UTC  Informational  System  Started."
std::string format(const event& e);
// One JSON object per line.
std::string format_json(const event& e);

}  // namespace tarvctl
