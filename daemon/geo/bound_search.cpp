/*
 * Finds, for a position, the first matching polygon of each usable area by walking a flat list of
 * probes. Each probe is tried cheapest first: its box, then the region of its last answer, then
 * the full polygon test, which is handed that region.
 */
#include "daemon/geo/bound_search.h"

namespace kvnd::geo {

void bound_search::rebuild(const std::vector<entry>& entries) {
  probes_.clear();
  probes_.reserve(entries.size());
  for (const entry& e : entries) {
    probes_.push_back(
        {e.shape->min_lon, e.shape->min_lat, e.shape->max_lon, e.shape->max_lat, {}, e.area, e.id, e.shape});
  }
  ready_ = true;
}

bool bound_search::contains(probe& p, const geo_point& position) const {
  const std::int64_t lat = position.latitude;
  if (lat < p.min_lat || lat > p.max_lat) return false;
  const std::int64_t lon = longitude_for(position.longitude, p.min_lon, p.max_lon);
  if (lon < p.min_lon || lon > p.max_lon) return false;
  if (p.region.holds(lon, lat)) return p.region.inside;
  return point_in_polygon(position, *p.shape, p.region);
}

void bound_search::containing(const geo_point& position, const std::function<bool(std::uint32_t)>& usable,
                              const std::function<void(std::uint32_t, std::uint32_t)>& found) {
  for (std::size_t i = 0; i < probes_.size();) {
    // Equal areas must stand together: for areas 5, 5, 7 usable is asked twice, and a hit on the
    // first 5 skips the second.
    const std::uint32_t area = probes_[i].area;
    bool wanted = usable(area);
    for (; i < probes_.size() && probes_[i].area == area; ++i) {
      if (wanted && contains(probes_[i], position)) {
        found(area, probes_[i].id);
        wanted = false;  // the area's first polygon that holds the vessel
      }
    }
  }
}

}  // namespace kvnd::geo
