#pragma once
// The three modem models the simulator plays, by the values the unit uses.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace modem_sim {

enum class model : std::uint8_t { mdx30 = 52, mdx50 = 58, mdx80 = 59 };

// "MDX30", "MDX50" or "MDX80"; fails on anything else.
model parse_model(std::string_view text);

// Status bytes after the status byte: 30, 26 or 45.
std::size_t status_length(model m);

// The configuration key holding the service area of a file-configured model.
std::string_view area_key(model m);

}  // namespace modem_sim
