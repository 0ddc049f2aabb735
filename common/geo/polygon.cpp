#include "common/geo/polygon.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kvnd::geo {

namespace {

// Whether the ray from (x, y) towards east crosses the edge from a to b: a
// vertex latitude counts for the edge above it only.
inline bool crosses(std::int64_t x, std::int64_t y, const geo_point& a, const geo_point& b) {
  if (a.latitude == b.latitude) return false;
  const geo_point& lo = a.latitude < b.latitude ? a : b;
  const geo_point& hi = a.latitude < b.latitude ? b : a;
  if (y < lo.latitude || y >= hi.latitude) return false;
  if (x >= lo.longitude && x >= hi.longitude) return false;
  // The crossing lies between the ends' longitudes: west of both, the ray
  // crosses without working it out.
  if (x < lo.longitude && x < hi.longitude) return true;
  const std::int64_t up = y - lo.latitude;
  const std::int64_t east = std::int64_t{hi.longitude} - lo.longitude;
  const std::int64_t rise = std::int64_t{hi.latitude} - lo.latitude;
  // Vertices of a damaged file may lie anywhere in the 32-bit range, where
  // the product takes 128 bits; on Earth it fits in 64.
  constexpr std::int64_t on_earth = std::int64_t{1} << 31;
  const std::int64_t crossing = up < on_earth && east < on_earth && east > -on_earth
                                    ? lo.longitude + up * east / rise
                                    : static_cast<std::int64_t>(lo.longitude + static_cast<__int128>(up) * east / rise);
  return x < crossing;
}

}  // namespace

edge_bands edge_bands::of(const vertex_list& v) {
  edge_bands bands;
  if (v.size() < least_vertices || v.size() > std::numeric_limits<std::uint32_t>::max()) return bands;
  std::int64_t low = v[0].latitude, high = v[0].latitude;
  for (const geo_point& p : v) {
    low = std::min<std::int64_t>(low, p.latitude);
    high = std::max<std::int64_t>(high, p.latitude);
  }
  bands.first_lat = low;
  const auto band_of = [&](std::int64_t lat) { return static_cast<std::size_t>((lat - low) / bands.height); };
  // Edge i covers the latitudes from its lower end up to, not including,
  // its upper end.
  auto for_each_edge = [&](auto&& use) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::int64_t a = v[i].latitude, b = v[i + 1 == v.size() ? 0 : i + 1].latitude;
      if (a != b) use(i, band_of(std::min(a, b)), band_of(std::max(a, b) - 1));
    }
  };
  // Long edges reach into many bands: fewer, taller bands until the edges
  // fit; when even two do not (edges zigzag from one end to the other), the
  // walk round every edge costs no more.
  std::int64_t count = static_cast<std::int64_t>((v.size() + vertices_per_band - 1) / vertices_per_band);
  for (;; count /= 2) {
    if (count < 2) return {};
    bands.height = std::max<std::int64_t>(1, (high - low + count) / count);
    std::size_t entries = 0;
    for_each_edge([&](std::size_t, std::size_t first, std::size_t last) { entries += last - first + 1; });
    if (entries <= max_entries_per_vertex * v.size()) break;
  }
  const std::size_t last = band_of(high);
  bands.start.assign(last + 2, 0);
  for_each_edge([&](std::size_t, std::size_t first, std::size_t last_band) {
    for (std::size_t band = first; band <= last_band; ++band) ++bands.start[band + 1];
  });
  for (std::size_t b = 1; b < bands.start.size(); ++b) bands.start[b] += bands.start[b - 1];
  bands.edges.resize(bands.start.back());
  std::vector<std::uint32_t> filled(bands.start.begin(), bands.start.end() - 1);
  for_each_edge([&](std::size_t i, std::size_t first, std::size_t last_band) {
    for (std::size_t band = first; band <= last_band; ++band)
      bands.edges[filled[band]++] = static_cast<std::uint32_t>(i);
  });
  return bands;
}

polygon polygon::from_vertices(vertex_list vertices) {
  polygon shape;
  if (!vertices.empty()) {
    shape.min_lon = shape.min_lat = std::numeric_limits<std::int32_t>::max();
    shape.max_lon = shape.max_lat = std::numeric_limits<std::int32_t>::min();
    for (const geo_point& v : vertices) {
      shape.min_lon = std::min(shape.min_lon, v.longitude);
      shape.min_lat = std::min(shape.min_lat, v.latitude);
      shape.max_lon = std::max(shape.max_lon, v.longitude);
      shape.max_lat = std::max(shape.max_lat, v.latitude);
    }
    // Widened in 64 bits and kept at the ends of the range.
    auto widen = [](std::int32_t value, int by) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} + by,
                                                                std::numeric_limits<std::int32_t>::min(),
                                                                std::numeric_limits<std::int32_t>::max()));
    };
    shape.min_lon = widen(shape.min_lon, -1);
    shape.min_lat = widen(shape.min_lat, -1);
    shape.max_lon = widen(shape.max_lon, 1);
    shape.max_lat = widen(shape.max_lat, 1);
  }
  shape.bands = edge_bands::of(vertices);
  shape.vertices = std::move(vertices);
  return shape;
}

namespace {

// The edges a point at latitude y may cross: the band's, or all of them;
// none when y lies outside every band.
template <class Each>
void for_each_edge_at(std::int64_t y, const polygon& shape, Each&& each) {
  const vertex_list& v = shape.vertices;
  const edge_bands& bands = shape.bands;
  if (bands.empty()) {
    for (std::size_t i = 0; i < v.size(); ++i) each(v[i], v[i + 1 == v.size() ? 0 : i + 1]);
    return;
  }
  if (y < bands.first_lat) return;
  const auto band = static_cast<std::size_t>((y - bands.first_lat) / bands.height);
  if (band + 1 >= bands.start.size()) return;
  for (std::uint32_t k = bands.start[band]; k < bands.start[band + 1]; ++k) {
    const std::uint32_t i = bands.edges[k];
    each(v[i], v[i + 1 == v.size() ? 0 : i + 1]);
  }
}

}  // namespace

bool point_in_polygon(const geo_point& point, const polygon& shape) {
  const std::int64_t x = longitude_for(point, shape);
  const std::int64_t y = point.latitude;
  if (x < shape.min_lon || x > shape.max_lon || y < shape.min_lat || y > shape.max_lat) return false;
  if (shape.vertices.size() < 3) return false;
  bool inside = false;
  for_each_edge_at(y, shape, [&](const geo_point& a, const geo_point& b) {
    if (crosses(x, y, a, b)) inside = !inside;
  });
  return inside;
}

bool point_in_polygon(const geo_point& point, const polygon& shape, answer_region& region) {
  const std::int64_t x = longitude_for(point, shape);
  const std::int64_t y = point.latitude;
  region = {};
  if (x < shape.min_lon || x > shape.max_lon || y < shape.min_lat || y > shape.max_lat) return false;
  if (shape.vertices.size() < 3) return false;
  // Within the box and, with bands, within the point's band: the edges of
  // other bands count nowhere in it.
  answer_region r{shape.min_lon, std::int64_t{shape.max_lon} + 1, shape.min_lat, std::int64_t{shape.max_lat} + 1};
  if (!shape.bands.empty() && y >= shape.bands.first_lat) {
    const std::int64_t band = (y - shape.bands.first_lat) / shape.bands.height;
    r.lat_lo = std::max(r.lat_lo, shape.bands.first_lat + band * shape.bands.height);
    r.lat_hi = std::min(r.lat_hi, shape.bands.first_lat + (band + 1) * shape.bands.height);
  }
  bool inside = false, holds = true;
  for_each_edge_at(y, shape, [&](const geo_point& a, const geo_point& b) {
    if (crosses(x, y, a, b)) inside = !inside;
    if (a.latitude == b.latitude) return;
    const std::int64_t low = std::min(a.latitude, b.latitude), high = std::max(a.latitude, b.latitude);
    if (y < low) {
      r.lat_hi = std::min(r.lat_hi, low);
    } else if (y >= high) {
      r.lat_lo = std::max(r.lat_lo, high);
    } else {
      r.lat_lo = std::max(r.lat_lo, low);
      r.lat_hi = std::min(r.lat_hi, high);
      const std::int64_t west = std::min(a.longitude, b.longitude), east = std::max(a.longitude, b.longitude);
      if (x >= east) {
        r.lon_lo = std::max(r.lon_lo, east);
      } else if (x < west) {
        r.lon_hi = std::min(r.lon_hi, west);
      } else {
        holds = false;  // the crossing moves with the latitude
      }
    }
  });
  if (holds) {
    r.inside = inside;
    region = r;
  }
  return inside;
}

}  // namespace kvnd::geo
