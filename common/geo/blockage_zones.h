#pragma once
// Sectors of the sky that the vessel's own structure hides from the antenna
// (masts, funnels, cranes): each a range of azimuth relative to the heading,
// clockwise from FROM to TO (across north when FROM is the larger), and
// optionally only up to an elevation ceiling. Written "170-190;250-280@30":
// at most eight, separated by ";".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geo/look_angles.h"

namespace kvnd::geo {

struct blockage_zone {
  double from = 0, to = 0;        // relative azimuth, degrees 0 to 360
  std::optional<double> ceiling;  // degrees: the zone hides only what lies below it
  friend bool operator==(const blockage_zone&, const blockage_zone&) = default;
};

constexpr std::size_t most_blockage_zones = 8;

// The zones of a text as above; an empty text has none. Fails with
// std::invalid_argument saying what is wrong.
std::vector<blockage_zone> parse_blockage_zones(std::string_view text);

// "170-190", "250-280@30".
std::string zone_text(const blockage_zone& zone);
std::string zones_text(const std::vector<blockage_zone>& zones);

bool hides(const blockage_zone& zone, const look_angles& look);
// The first zone that hides the look direction; nothing when none does.
std::optional<blockage_zone> hiding_zone(const std::vector<blockage_zone>& zones, const look_angles& look);

}  // namespace kvnd::geo
