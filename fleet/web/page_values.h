#pragma once
// What the web page shows, in the compact forms it reads: a row per unit for
// the map and the table (ten thousand of them load at once), the polygons of
// a beam's service bounds, the land of the coastline.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fleet/core/fleet_core.h"
#include "fleet/web/land_layer.h"

namespace fleet::web {

// The names of a row's fields, in order; the page reads rows by them.
const std::vector<std::string>& row_columns();
// name, vessel, group, condition, latitude, longitude, heading (degrees;
// null before the first poll), area, bound, area text, last poll, open
// alarms, the worst open alarm's severity (null for none), the reason
// transmission is inhibited, link.
nlohmann::json unit_row(const core::unit_summary& u);

// The service bounds of an area as the fleet knows them: from what the store
// says is installed on the unit when one is named and that is known, else
// from the configuration last pushed to its group. {area, source, bounds:
// [{id, name, points: [[lon, lat], ...]}]}; no bounds when the fleet has
// never pushed that area's file.
nlohmann::json beam_bounds(store& s, std::int64_t area, const std::optional<std::string>& unit);

// The rings as arrays of [lon, lat, lon, lat, ...], to 0.01 degree (about a
// kilometre, finer than the coastline's own vertices).
nlohmann::json land_json(const std::vector<ring>& rings);

}  // namespace fleet::web
