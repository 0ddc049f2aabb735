// A recorded track as tarv-replay reads it, its form told from the content:
// the tracking log as tarvcfg saves it (CSV), NMEA 0183 sentences (RMC and
// GGA) or a KML LineString (a planned route, sailed at 12 knots, the
// program's default). A track that cannot be read fails with a runtime
// error; one that reads has its fixes in time order.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tools/replay/track_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  replay::track track;
  try {
    track = replay::read_track_text(text, "track", 12);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (std::size_t i = 0; i < track.fixes.size(); ++i) {
    if (!std::isfinite(track.fixes[i].seconds)) __builtin_trap();
    if (i > 0 && track.fixes[i].seconds < track.fixes[i - 1].seconds) __builtin_trap();
  }
  return 0;
}
