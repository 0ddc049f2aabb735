#pragma once
// The recorded tracks tarv-replay reads: the tracking log as tarvcfg saves
// it (CSV), NMEA 0183 sentences (RMC and GGA), or a KML LineString. The
// form is told from the content.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/acu/device.h"

namespace replay {

struct track_fix {
  double seconds = 0;          // since 1970-01-01 UTC when the track is dated, else since its start
  std::int32_t longitude = 0;  // millionths of a degree
  std::int32_t latitude = 0;
  // The antenna's state where the track says it (the tracking log).
  std::optional<kvnd::acu::acu_state> state;
};

struct track {
  std::string form;              // "tracking log", "NMEA", "KML"
  bool dated = false;            // seconds count from 1970; otherwise from the first fix
  std::vector<track_fix> fixes;  // in time order
  std::size_t skipped = 0;       // lines or sentences without a usable fix
  // A planned route (KML): its fixes are waypoints with times made from a
  // speed, and the vessel sails every leg, however long. A recorded track
  // had no position where its fixes lie far apart.
  bool planned = false;
};

// Reads the track at path; knots times a track without times (KML). Fails
// with a runtime error naming the file (and the line where one is at
// fault), or when it holds no fix.
track read_track(const std::string& path, double knots);

// From text, for the tests; name stands for the file in failures.
track read_track_text(const std::string& text, const std::string& name, double knots);

// The NMEA checksum of the characters between "$" and "*".
std::uint8_t nmea_checksum(const std::string& body);

}  // namespace replay
