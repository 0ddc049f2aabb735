/*
 * Turns a satellite's look angles into refusals, a transmit disposition and an order of
 * preference, keeping no state of its own. Elevation takes two paths: a candidate is tested
 * against the bare minimum, while the current area goes through a hysteresis whose state the
 * caller stores and passes back in. Blockage zones refuse nothing here; they move hidden backups
 * behind visible ones.
 */
#include "daemon/handoff/sky_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "daemon/handoff/rules.h"

namespace kvnd::handoff {

namespace {

std::string one_decimal(double degrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", degrees);
  return text;
}

// Rounds rather than cuts, so 28.1 becomes 28100000 even if the product falls just short of it. A
// full circle, 360000000, fits 32 bits.
std::int32_t millionths(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1e6)); }

}  // namespace

std::optional<std::string> elevation_refusal(double elevation, double minimum) {
  // A satellite exactly at the minimum is accepted.
  if (minimum <= 0 || elevation >= minimum) return std::nullopt;
  return "elevation " + one_decimal(elevation) + "° is below the minimum " + one_decimal(minimum) + "°";
}

std::optional<std::string> refusal_under_sky(
    const service_area_table& areas, std::uint32_t area, std::uint32_t antenna_band,
    const std::function<std::optional<std::string>(std::uint32_t)>& modem_refusal,
    const std::function<std::optional<geo::look_angles>(std::uint32_t)>& look, double minimum) {
  // The elevation test rides in the modem callback, so the modem's reason wins and look is not
  // called when the modem refuses or no minimum is set. An unknown look does not refuse.
  return refusal(areas, area, antenna_band, [&](std::uint32_t a) -> std::optional<std::string> {
    if (auto modem = modem_refusal(a)) return modem;
    if (minimum <= 0) return std::nullopt;
    const auto seen = look(a);
    return seen ? elevation_refusal(seen->elevation, minimum) : std::nullopt;
  });
}

elevation_hold hold_elevation(elevation_hold hold, std::uint32_t area, std::optional<double> elevation,
                              double minimum) {
  if (minimum <= 0 || !elevation) return {area, false};
  const bool was_low = hold.area == area && hold.low;
  // With a minimum of 5.0, 4.9 sets low; 5.3 then stays low because the limit has become 5.5, and
  // 5.5 ends it. For a new area 5.3 is high enough.
  const double limit = was_low ? minimum + elevation_resume_margin : minimum;
  return {area, *elevation < limit};
}

geo::disposition with_elevation(geo::disposition at_position, const elevation_hold& hold) {
  // Only an allowed position is overridden, so a prohibition from the position keeps its own
  // reason.
  return at_position == geo::transmit_allowed && hold.low ? geo::low_elevation : at_position;
}

trace::rule position_rule(geo::disposition before, geo::disposition after) {
  return before == geo::low_elevation || after == geo::low_elevation ? trace::rule::elevation : trace::rule::geography;
}

std::string elevation_detail(double elevation, double minimum, bool low) {
  if (low) return *elevation_refusal(elevation, minimum);
  return "elevation " + one_decimal(elevation) + "° is back above the minimum " + one_decimal(minimum) + "° + " +
         one_decimal(elevation_resume_margin) + "°";
}

trace::candidate_look traced_look(const geo::look_angles& look) {
  return {true, millionths(look.azimuth), millionths(look.relative_azimuth), millionths(look.elevation)};
}

bool prefer_clear_sky(std::vector<candidate>& ordered, std::uint32_t current_area,
                      const std::set<std::uint32_t>& hidden) {
  // The current area counts as clear even when hidden, so it is not pushed back itself.
  const auto clear = [&](const candidate& c) { return c.area == current_area || hidden.count(c.area) == 0; };
  const bool clear_backup = std::any_of(ordered.begin(), ordered.end(), [&](const candidate& c) {
    return c.area != current_area && hidden.count(c.area) == 0;
  });
  if (!clear_backup || std::is_partitioned(ordered.begin(), ordered.end(), clear)) return false;
  // Stable, so the blockage order survives within both groups: with 7 current and 3 and 4 hidden,
  // 3, 7, 5, 4 becomes 7, 5, 3, 4.
  std::stable_partition(ordered.begin(), ordered.end(), clear);
  return true;
}

std::string hidden_note(const geo::blockage_zone& zone, const geo::look_angles& look) {
  return "its satellite lies in blockage zone " + geo::zone_text(zone) + " (rel " + one_decimal(look.relative_azimuth) +
         "°, el " + one_decimal(look.elevation) + "°)";
}

}  // namespace kvnd::handoff
