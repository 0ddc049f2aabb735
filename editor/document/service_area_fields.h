#pragma once
// The texts typed into the service area list, turned into stored values.

#include <cstdint>
#include <string_view>

namespace editor {

// Degrees with "E" or "W" (either case) somewhere after the number, as
// millionths of a degree, west negative. Fails with "must specifify east or
// west" without a hemisphere letter.
std::int64_t parse_position(std::string_view text);
// "None", "Horizontal" or "Vertical", any case: 0, 1, 2. Else "invalid format".
std::int64_t parse_polarization(std::string_view text);
// MHz as Hz; a text that is not a number gives 0.
std::int64_t parse_frequency(std::string_view text);
// kHz as Hz; a text that is not a number gives 0.
std::int64_t parse_bandwidth(std::string_view text);
// "C-Band", "X-Band", "Ku-Band" or "Ka-Band", any case: 0 to 3. Else
// "invalid format".
std::int64_t parse_frequency_band(std::string_view text);

}  // namespace editor
