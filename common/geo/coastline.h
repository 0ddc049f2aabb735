#pragma once
// The shipped world coastline (multi-segment text, xz-compressed), read for
// drawing: segments of (longitude, latitude) in degrees.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kvnd::geo {

using coast_segment = std::vector<std::pair<double, double>>;

// The text of xz-compressed bytes; nothing when they do not decompress.
std::optional<std::string> xz_decompressed(std::span<const std::uint8_t> packed);

// Fails with a runtime error naming the file when it cannot be read or
// does not decompress.
std::vector<coast_segment> read_coastline(const std::string& xz_path);

}  // namespace kvnd::geo
