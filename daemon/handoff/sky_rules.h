#pragma once
// The handoff engine's rules about the sky: the satellite's elevation
// against MIN-ELEVATION, and the blockage zones that the vessel's own
// structure casts, which steer the choice of a backup beam. Pure functions,
// asked by the tick, by tarv-replay and by the look-ahead alike.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/geo/blockage_zones.h"
#include "common/geo/look_angles.h"
#include "common/trace/decision_record.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/service_area.h"

namespace kvnd::handoff {

struct candidate;

// Transmission that stopped for a low satellite resumes only this far above
// the minimum, so that the vessel's roll does not switch it on and off.
constexpr double elevation_resume_margin = 0.5;

// Why a satellite at elevation may not be used: "elevation 3.2° is below the
// minimum 5.0°"; nothing when it may, or when minimum is 0 (no minimum).
std::optional<std::string> elevation_refusal(double elevation, double minimum);

// Why area may not be handed to with a minimum elevation: the original
// reasons first (handoff::refusal, so that they read as they did), then
// MIN-ELEVATION's; look says where its satellite stands from the vessel.
std::optional<std::string> refusal_under_sky(
    const service_area_table& areas, std::uint32_t area, std::uint32_t antenna_band,
    const std::function<std::optional<std::string>(std::uint32_t)>& modem_refusal,
    const std::function<std::optional<geo::look_angles>(std::uint32_t)>& look, double minimum);

// Whether the current satellite is too low to transmit to, with its
// hysteresis: low below the minimum; once low, until it is the margin above
// it. A new current area starts afresh.
struct elevation_hold {
  std::uint32_t area = 0;
  bool low = false;
  friend bool operator==(const elevation_hold&, const elevation_hold&) = default;
};

// elevation: the current satellite's, nothing without a current area in the
// table; minimum 0 turns the rule off.
elevation_hold hold_elevation(elevation_hold hold, std::uint32_t area, std::optional<double> elevation, double minimum);

// The disposition after the elevation rule: where the position allows
// transmission and the satellite is low, low_elevation; otherwise the
// position's own.
geo::disposition with_elevation(geo::disposition at_position, const elevation_hold& hold);

// The trace's rule for a change of the transmit flag that the position
// decided: elevation when the elevation rule made or ended it.
trace::rule position_rule(geo::disposition before, geo::disposition after);

// "elevation 3.2° is below the minimum 5.0°", "elevation 5.6° is back above
// the minimum 5.0° + 0.5°".
std::string elevation_detail(double elevation, double minimum, bool low);

// A look direction as the trace keeps it.
trace::candidate_look traced_look(const geo::look_angles& look);

// Blockage zones and the backup beam: ordered is the blockage order of the
// candidates; the backups (all but the current area's) whose satellite a
// zone hides go behind the rest, so that a backup the antenna can see comes
// first. When every backup is hidden the order stays as it was.
// Returns whether the order changed.
bool prefer_clear_sky(std::vector<candidate>& ordered, std::uint32_t current_area,
                      const std::set<std::uint32_t>& hidden);

// "its satellite lies in blockage zone 95-110 (rel 102.3°, el 28.1°)"
std::string hidden_note(const geo::blockage_zone& zone, const geo::look_angles& look);

}  // namespace kvnd::handoff
