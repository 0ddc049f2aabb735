#include "daemon/geo/shoreline_index.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "common/io/byte_order.h"

namespace kvnd::geo {

namespace {

using sphere::pi;

constexpr std::int64_t half_turn = 180000000;
constexpr std::int64_t quarter_turn = 90000000;
constexpr std::int64_t full_turn = 360000000;
constexpr double to_millionths = 180000000.0 / pi;
constexpr double radians_per_millionth = pi / 180000000.0;

std::int32_t load_int32(const std::uint8_t* at) { return io::load<std::endian::little, std::int32_t>(at); }

// Into -180 (inclusive) .. 180 degrees (exclusive).
std::int64_t wrapped(std::int64_t millionths) {
  return ((millionths + half_turn) % full_turn + full_turn) % full_turn - half_turn;
}

// The same place with a latitude within -90..90 and a longitude within
// -180..180 degrees: positions from a confused antenna controller may lie
// beyond them.
geo_point normalised(const geo_point& p) {
  std::int64_t lon = p.longitude;
  std::int64_t lat = wrapped(p.latitude);
  if (lat > quarter_turn) {
    lat = half_turn - lat;
    lon += half_turn;
  } else if (lat < -quarter_turn) {
    lat = -half_turn - lat;
    lon += half_turn;
  }
  return {static_cast<std::int32_t>(wrapped(lon)), static_cast<std::int32_t>(lat)};
}

bool regular(const geo_point& p) {
  return p.longitude >= -half_turn && p.longitude <= half_turn && p.latitude >= -quarter_turn &&
         p.latitude <= quarter_turn;
}

// sin x for |x| <= 0.5, to better than 1e-15 of x.
double sin_series(double x) {
  const double x2 = x * x;
  return x * (1 - x2 * (1.0 / 6) *
                      (1 - x2 * (1.0 / 20) * (1 - x2 * (1.0 / 42) * (1 - x2 * (1.0 / 72) * (1 - x2 * (1.0 / 110))))));
}

// A lower bound of sin x for 0 <= x <= pi / 2, and of cos x for any x.
double sin_below(double x) { return x - x * x * x * (1.0 / 6); }
double cos_below(double x) {
  const double x2 = x * x;
  return std::max(0.0, 1 - x2 * (1.0 / 2) + x2 * x2 * (1.0 / 24) - x2 * x2 * x2 * (1.0 / 720));
}

// Position along a Hilbert curve through a 65536 x 65536 grid.
std::uint64_t hilbert(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t n = 1u << 16;
  std::uint64_t d = 0;
  for (std::uint32_t s = n / 2; s > 0; s /= 2) {
    const std::uint32_t rx = (x & s) != 0 ? 1 : 0;
    const std::uint32_t ry = (y & s) != 0 ? 1 : 0;
    d += std::uint64_t{s} * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        x = n - 1 - x;
        y = n - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return d;
}

shoreline_index_box_t united(const shoreline_index_box_t& b, const geo_point& p) {
  return {std::min(b.min_lon, p.longitude), std::min(b.min_lat, p.latitude), std::max(b.max_lon, p.longitude),
          std::max(b.max_lat, p.latitude)};
}
shoreline_index_box_t united(const shoreline_index_box_t& a, const shoreline_index_box_t& b) {
  return {std::min(a.min_lon, b.min_lon), std::min(a.min_lat, b.min_lat), std::max(a.max_lon, b.max_lon),
          std::max(a.max_lat, b.max_lat)};
}
std::int64_t span(const shoreline_index_box_t& b) {
  return std::max(std::int64_t{b.max_lon} - b.min_lon, std::int64_t{b.max_lat} - b.min_lat);
}

std::uint32_t grid_cell(std::int64_t centre, std::int64_t low, std::int64_t span) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>((centre - low) * 65535 / span, 0, 65535));
}

}  // namespace

struct shoreline_index::query {
  bool none = false;  // a limit of 0 or less, or not a number: nothing is nearer
  // The search rectangle, millionths of a degree: every point less than km
  // away lies in it (with a margin for rounding). One or two longitude
  // ranges, two across the 180th meridian.
  std::int32_t lat_lo = 0, lat_hi = 0;
  std::int32_t lon_lo[2] = {}, lon_hi[2] = {};
  int ranges = 1;
  geo_point at;     // the position, normalised
  geo_point given;  // the position as given, for the exact measure
  double km = 0;
  // The given position's unit vector, made when first needed.
  const sphere::unit_vector& unit() const {
    if (!has_unit) u = sphere::unit_of(given), has_unit = true;
    return u;
  }
  double sin_lat = 0, cos_lat = 0;
  double limit = 0;      // sin²(km / 2R), the haversine of the limit
  double tolerance = 0;  // how near the limit a vertex is measured exactly
  // Boxes farther than the limit are passed over (not beyond a quarter turn).
  bool bounded = false;
  // Small rectangles: each vertex's haversine in series.
  bool series = false;

 private:
  mutable bool has_unit = false;
  mutable sphere::unit_vector u{};
};

shoreline_index::shoreline_index(const std::uint8_t* data, const std::vector<piece>& pieces) : data_(data) {
  struct run {
    box bounds;
    std::uint64_t key;
    std::uint32_t offset;
    std::uint8_t count;
  };
  std::vector<run> runs;
  auto vertex = [&](std::uint32_t offset) {
    return geo_point{load_int32(data + offset), load_int32(data + offset + 4)};
  };
  for (const piece& p : pieces) {
    vertices_ += p.count;
    bool all_regular = true;
    for (std::uint32_t i = 0; i < p.count && all_regular; ++i) all_regular = regular(vertex(p.offset + 8 * i));
    if (!all_regular) {
      irregular_.push_back(p);
      continue;
    }
    for (std::uint32_t first = 0; first < p.count; first += leaf_size) {
      const auto count = static_cast<std::uint8_t>(std::min<std::uint32_t>(leaf_size, p.count - first));
      run r{{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
             std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()},
            0,
            p.offset + 8 * first,
            count};
      for (std::uint32_t i = 0; i < count; ++i) r.bounds = united(r.bounds, vertex(r.offset + 8 * i));
      const std::int64_t lon = (std::int64_t{r.bounds.min_lon} + r.bounds.max_lon) / 2;
      const std::int64_t lat = (std::int64_t{r.bounds.min_lat} + r.bounds.max_lat) / 2;
      r.key = hilbert(grid_cell(lon, -half_turn, full_turn), grid_cell(lat, -quarter_turn, 2 * quarter_turn));
      runs.push_back(r);
    }
  }
  std::sort(runs.begin(), runs.end(), [](const run& a, const run& b) { return a.key < b.key; });

  // Runs next to each other on the curve share a leaf while it stays small:
  // short pieces (islets, shore cut by the tiles' edges) are many.
  levels_.emplace_back();
  run_offset_.reserve(runs.size());
  run_count_.reserve(runs.size());
  std::size_t held = 0;
  for (const run& r : runs) {
    const bool joins =
        !levels_[0].empty() && held + r.count <= leaf_size && span(united(levels_[0].back(), r.bounds)) <= leaf_span;
    if (joins) {
      levels_[0].back() = united(levels_[0].back(), r.bounds);
      held += r.count;
    } else {
      levels_[0].push_back(r.bounds);
      leaf_first_run_.push_back(static_cast<std::uint32_t>(run_offset_.size()));
      held = r.count;
    }
    run_offset_.push_back(r.offset);
    run_count_.push_back(r.count);
  }
  leaf_first_run_.push_back(static_cast<std::uint32_t>(run_offset_.size()));
  levels_[0].shrink_to_fit();
  leaf_first_run_.shrink_to_fit();
  while (levels_.back().size() > fanout) {
    const std::vector<box>& below = levels_.back();
    std::vector<box> level;
    level.reserve((below.size() + fanout - 1) / fanout);
    for (std::size_t first = 0; first < below.size(); first += fanout) {
      box b = below[first];
      for (std::size_t i = first + 1; i < std::min(first + fanout, below.size()); ++i) b = united(b, below[i]);
      level.push_back(b);
    }
    levels_.push_back(std::move(level));
  }
}

std::size_t shoreline_index::memory_bytes() const {
  std::size_t bytes = run_offset_.capacity() * sizeof(std::uint32_t) + run_count_.capacity() +
                      leaf_first_run_.capacity() * sizeof(std::uint32_t) + irregular_.capacity() * sizeof(piece) +
                      levels_.capacity() * sizeof(std::vector<box>);
  for (const std::vector<box>& level : levels_) bytes += level.capacity() * sizeof(box);
  return bytes;
}

shoreline_index::query shoreline_index::make_query(const geo_point& position, double km) {
  query q;
  q.km = km;
  q.given = position;
  if (!(km > 0)) {
    q.none = true;
    return q;
  }
  q.at = normalised(position);
  const double lat = sphere::radians(q.at.latitude);
  const double delta = km / sphere::earth_radius_km;
  // The rectangle of the cap of angular radius delta, a little wider.
  const double reach = delta * (1 + 1e-9) + 1e-12;
  q.sin_lat = std::sin(lat);
  q.cos_lat = std::cos(lat);
  bool all_longitudes = lat + reach >= pi / 2 || lat - reach <= -pi / 2;
  double spread = pi;  // half the rectangle's width in longitude
  if (!all_longitudes) {
    const double sine = std::sin(reach) / q.cos_lat;
    if (sine < 1) spread = std::asin(sine) * (1 + 1e-9) + 1e-12;
    all_longitudes = spread >= pi;
  }
  auto to_int = [](double millionths) {
    return static_cast<std::int32_t>(std::clamp<double>(millionths, -quarter_turn, quarter_turn));
  };
  q.lat_lo = to_int(std::floor((lat - reach) * to_millionths) - 1);
  q.lat_hi = to_int(std::ceil((lat + reach) * to_millionths) + 1);
  if (all_longitudes) {
    q.ranges = 1;
    q.lon_lo[0] = -half_turn;
    q.lon_hi[0] = half_turn;
  } else {
    const auto width = static_cast<std::int64_t>(std::ceil(spread * to_millionths)) + 1;
    const std::int64_t lo = q.at.longitude - width;
    const std::int64_t hi = q.at.longitude + width;
    if (lo < -half_turn) {
      q.ranges = 2;
      q.lon_lo[0] = -half_turn, q.lon_hi[0] = static_cast<std::int32_t>(hi);
      q.lon_lo[1] = static_cast<std::int32_t>(lo + full_turn), q.lon_hi[1] = half_turn;
    } else if (hi > half_turn) {
      q.ranges = 2;
      q.lon_lo[0] = static_cast<std::int32_t>(lo), q.lon_hi[0] = half_turn;
      q.lon_lo[1] = -half_turn, q.lon_hi[1] = static_cast<std::int32_t>(hi - full_turn);
    } else {
      q.ranges = 1;
      q.lon_lo[0] = static_cast<std::int32_t>(lo), q.lon_hi[0] = static_cast<std::int32_t>(hi);
    }
  }
  const double half = std::sin(std::min(delta, pi) / 2);
  q.limit = half * half;
  // The scan's own measure errs by a few 1e-16 in the dot product, that is
  // in 1 - cos = 2 sin²(d / 2): a vertex that near the limit is measured as
  // the scan measures it.
  q.tolerance = q.limit * 1e-9 + 5e-14;
  q.bounded = delta < pi / 2;
  // Within a quarter radian of latitude and half a radian of longitude the
  // series of sin_series() hold to far better than the tolerance.
  q.series = !all_longitudes && reach <= 0.25 && spread <= 0.5;
  return q;
}

inline bool shoreline_index::in_rectangle(const query& q, const box& b) {
  if (b.max_lat < q.lat_lo || b.min_lat > q.lat_hi) return false;
  return (b.max_lon >= q.lon_lo[0] && b.min_lon <= q.lon_hi[0]) ||
         (q.ranges == 2 && b.max_lon >= q.lon_lo[1] && b.min_lon <= q.lon_hi[1]);
}

bool shoreline_index::within_limit(const query& q, const box& b) {
  if (!q.bounded) return true;
  // The haversine of the box's nearest point is at least that of its
  // nearest latitude alone plus the longitude term with the nearest
  // longitude and the box's smallest cosine of latitude.
  const std::int64_t north =
      std::max<std::int64_t>({0, std::int64_t{b.min_lat} - q.at.latitude, std::int64_t{q.at.latitude} - b.max_lat});
  std::int64_t east = 0;
  if (q.at.longitude < b.min_lon || q.at.longitude > b.max_lon) {
    auto apart = [&](std::int32_t lon) {
      const std::int64_t d = std::abs(std::int64_t{lon} - q.at.longitude);
      return std::min(d, full_turn - d);
    };
    east = std::min(apart(b.min_lon), apart(b.max_lon));
  }
  const double widest =
      static_cast<double>(std::max(std::abs(std::int64_t{b.min_lat}), std::abs(std::int64_t{b.max_lat})));
  const double half_north = sin_below(static_cast<double>(north) * radians_per_millionth / 2);
  const double half_east = sin_below(static_cast<double>(east) * radians_per_millionth / 2);
  const double least =
      half_north * half_north + q.cos_lat * cos_below(widest * radians_per_millionth) * half_east * half_east;
  return least <= q.limit + q.tolerance;
}

bool shoreline_index::any_nearer(const geo_point& position, double km) const {
  const query q = make_query(position, km);
  if (q.none) return false;
  for (const piece& p : irregular_) {
    if (nearer_in_piece(q, p)) return true;
  }
  const std::size_t top = levels_.size() - 1;
  return nearer_in_children(q, top, 0, levels_[top].size());
}

bool shoreline_index::nearer_in_children(const query& q, std::size_t level, std::size_t first, std::size_t end) const {
  const std::vector<box>& boxes = levels_[level];
  for (std::size_t i = first; i < end; ++i) {
    if (!in_rectangle(q, boxes[i]) || (level <= bounded_levels && !within_limit(q, boxes[i]))) continue;
    const bool found = level == 0 ? nearer_in_leaf(q, i)
                                  : nearer_in_children(q, level - 1, i * fanout,
                                                       std::min((i + 1) * fanout, levels_[level - 1].size()));
    if (found) return true;
  }
  return false;
}

bool shoreline_index::nearer_in_leaf(const query& q, std::size_t leaf) const {
  for (std::uint32_t r = leaf_first_run_[leaf]; r < leaf_first_run_[leaf + 1]; ++r) {
    if (nearer_in_run(q, data_ + run_offset_[r], run_count_[r])) return true;
  }
  return false;
}

bool shoreline_index::nearer_in_run(const query& q, const std::uint8_t* at, std::size_t count) {
  for (const std::uint8_t* const end = at + 8 * count; at != end; at += 8) {
    const std::int32_t lon = load_int32(at);
    const std::int32_t lat = load_int32(at + 4);
    if (lat < q.lat_lo || lat > q.lat_hi) continue;
    if (!(lon >= q.lon_lo[0] && lon <= q.lon_hi[0]) && !(q.ranges == 2 && lon >= q.lon_lo[1] && lon <= q.lon_hi[1])) {
      continue;
    }
    if (q.series) {
      // hav d = hav dlat + cos lat1 cos lat2 hav dlon, both differences
      // small; cos lat2 = cos(lat1 + dlat) expanded.
      std::int64_t east = std::int64_t{lon} - q.at.longitude;
      if (east >= half_turn) {
        east -= full_turn;
      } else if (east < -half_turn) {
        east += full_turn;
      }
      const double dlat = static_cast<double>(std::int64_t{lat} - q.at.latitude) * radians_per_millionth;
      const double dlon = static_cast<double>(east) * radians_per_millionth;
      const double half_dlat = sin_series(dlat / 2);
      const double half_dlon = sin_series(dlon / 2);
      const double hav_dlat = half_dlat * half_dlat;
      const double cos_lat2 = q.cos_lat * (1 - 2 * hav_dlat) - q.sin_lat * sin_series(dlat);
      const double hav = hav_dlat + q.cos_lat * cos_lat2 * half_dlon * half_dlon;
      if (hav < q.limit - q.tolerance) return true;
      if (hav > q.limit + q.tolerance) continue;
    }
    if (sphere::distance_km(q.unit(), sphere::unit_of({lon, lat})) < q.km) return true;
  }
  return false;
}

bool shoreline_index::nearer_in_piece(const query& q, const piece& p) const {
  for (std::uint32_t i = 0; i < p.count; ++i) {
    const std::uint8_t* at = data_ + p.offset + 8 * std::size_t{i};
    if (sphere::distance_km(q.unit(), sphere::unit_of({load_int32(at), load_int32(at + 4)})) < q.km) return true;
  }
  return false;
}

}  // namespace kvnd::geo
