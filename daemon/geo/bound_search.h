#pragma once
// The service bounds as the engine searches them on every tick: every bound
// polygon of every area in one flat list, in ascending area order, each with
// its box and the region where its last answer holds (answer_region). A
// tick at a place inside the regions of all the bounds costs one pass over
// the list and touches no polygon; only a bound whose region the vessel
// left is tested again. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "common/geo/geo_point.h"
#include "common/geo/polygon.h"

namespace kvnd::geo {

class bound_search {
 public:
  struct entry {
    std::uint32_t area;
    std::uint32_t id;           // the polygon's identifier
    const geo::polygon* shape;  // must stay until the next rebuild
  };

  bool ready() const { return ready_; }
  // The polygons changed: rebuild before the next search.
  void invalidate() { ready_ = false; }
  // The bounds in ascending area order, each area's in its own order.
  void rebuild(const std::vector<entry>& entries);

  // For each usable area, its first polygon that contains position.
  void containing(const geo_point& position, const std::function<bool(std::uint32_t)>& usable,
                  const std::function<void(std::uint32_t area, std::uint32_t polygon)>& found);

 private:
  struct probe {
    std::int32_t min_lon, min_lat, max_lon, max_lat;
    answer_region region;
    std::uint32_t area;
    std::uint32_t id;
    const geo::polygon* shape;
  };

  bool contains(probe& p, const geo_point& position) const;

  std::vector<probe> probes_;
  bool ready_ = false;
};

}  // namespace kvnd::geo
