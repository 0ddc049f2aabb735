/*
 * Tells whether a shoreline vertex lies within a distance of a position, without holding the whole
 * data file in memory. open loads the index and keeps the data file open; tiles are then read on
 * demand through a small cache ordered by last use. proximity starts at the position's own tile
 * and works outwards in rings, shrinking its search box with each nearer vertex, until the tiles
 * visited cover the box. Angles are millionths of a degree in storage and radians in the
 * trigonometry.
 */
#include "daemon/geo/shoreline_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "common/io/error.h"
#include "common/io/input_stream.h"
#include "common/posix/error.h"

namespace kvnd::geo {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double earth_radius_km = 6378.137;
constexpr std::int64_t half_turn = 180000000;
constexpr std::int64_t quarter_turn = 90000000;

double radians(std::int64_t millionths) { return static_cast<double>(millionths) * pi / 180000000.0; }
std::int64_t millionths(double radians) { return static_cast<std::int64_t>(radians * 180000000.0 / pi); }

struct unit_vector {
  double x, y, z;
};

// The y axis runs through the north pole and z through latitude 0, longitude 0, so that point
// becomes (0, 0, 1).
unit_vector to_unit(const geo_point& p) {
  const double lon = radians(p.longitude);
  const double lat = radians(p.latitude);
  return {std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
}

std::runtime_error bad_file(const std::string& path) {
  return std::runtime_error("invalid shoreline database file '" + path + "'");
}

std::vector<std::uint8_t> read_whole(const std::string& path) {
  io::binary::file_stream file(path, O_RDONLY);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  file.read(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

void shoreline_database::open(const std::string& index_path, const std::string& data_path) {
  namespace fs = std::filesystem;
  // If either file is missing, the call returns quietly and a database opened earlier stays in
  // use.
  if (!fs::exists(data_path) || !fs::exists(index_path)) return;

  const std::vector<std::uint8_t> bytes = read_whole(index_path);
  io::little_endian::input_stream in(bytes.data(), bytes.size());
  std::vector<index_entry> index;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  try {
    if (in.read<std::uint32_t>() != version) throw std::runtime_error("Unsupported shoreline database version!");
    columns = in.read<std::int16_t>();
    rows = in.read<std::int16_t>();
    const auto count = in.read<std::uint32_t>();
    // Each index entry takes 8 bytes, so the count is held against the bytes left before memory is
    // allocated for it: 20 bytes left allow at most 2 entries.
    if (columns <= 0 || rows <= 0 || count > in.remaining() / 8) throw bad_file(index_path);
    index.resize(count);
    // A braced list is evaluated left to right, so the two words are taken in file order.
    for (index_entry& e : index) e = {in.read<std::uint32_t>(), in.read<std::uint32_t>()};
  } catch (const io::underflow&) {
    throw bad_file(index_path);
  }
  // Both steps can throw, so they fill locals while the previous database is still whole.
  io::binary::file_stream data(data_path, O_RDONLY);
  std::optional<shoreline_segment_record> record = read_segment_record(data_path);

  // Everything read: replace the previous database, cache included.
  data_ = std::move(data);
  data_path_ = data_path;
  index_ = std::move(index);
  cache_.clear();
  columns_ = columns;
  rows_ = rows;
  // 360 columns give tiles 1000000 wide, which is one degree.
  tile_width_ = static_cast<std::int32_t>(2 * half_turn / columns);
  tile_height_ = static_cast<std::int32_t>(2 * quarter_turn / rows);
  record_ = std::move(record);
  loaded_ = true;
}

// The angle between two unit vectors is the acos of their dot product; times the earth's radius it
// is the distance along the surface. One degree comes to about 111.3 km. An empty list gives
// 1e100, farther than any real distance.
double shoreline_database::vertex_distance(const vertex_list& points, const geo_point& position) {
  if (points.empty()) return 1e100;
  const unit_vector u = to_unit(position);
  double nearest = 1e100;
  for (const geo_point& p : points) {
    const unit_vector v = to_unit(p);
    // Equal vectors can multiply out to a hair above 1, which acos turns
    // into NaN: a vessel sitting on a vertex would be "far from shore".
    const double dot = std::clamp(u.x * v.x + u.y * v.y + u.z * v.z, -1.0, 1.0);
    const double km = std::acos(dot) * earth_radius_km;
    if (km < nearest) nearest = km;
  }
  return nearest;
}

// The longitude reach is worked out at the box edge nearer a pole, where meridians stand closest,
// so the box does not come out too narrow. At latitude 60 with a reach of 1 degree, the edge is 61
// and the half-width about 2.06 degrees. Longitudes may run past 180 degrees and are left
// unwrapped.
shoreline_database::box shoreline_database::search_box(const geo_point& position, double km) const {
  const double lat = radians(position.latitude);
  const double lon = radians(position.longitude);
  const double delta = std::min(km / earth_radius_km, pi);
  const double edge = lat <= 0 ? lat - delta : lat + delta;
  // Beyond a pole every longitude is within reach.
  const double cosine = std::cos(edge);
  const double lambda = std::abs(edge) >= pi / 2 || cosine <= 0 ? pi : std::min(delta / cosine, pi);
  return {millionths(lon - lambda), millionths(lat - delta), millionths(lon + lambda), millionths(lat + delta)};
}

shoreline_database::box shoreline_database::tile_box(std::int64_t column, std::int64_t row) const {
  const std::int64_t lon = column * tile_width_ - half_turn;
  const std::int64_t lat = row * tile_height_ - quarter_turn;
  return {lon, lat, lon + tile_width_, lat + tile_height_};
}

std::uint32_t shoreline_database::tile_number(std::int64_t column, std::int64_t row) const {
  // The remainder of a negative number is negative in C++, hence the second step: with 360
  // columns, -1 becomes 359 and 360 becomes 0.
  column = ((column % columns_) + columns_) % columns_;
  row = ((row % rows_) + rows_) % rows_;
  return static_cast<std::uint32_t>(column + row * columns_);
}

// A hit moves to the front, so the back is the tile unused for longest and goes first. The pointer
// holds until that tile is evicted or the cache cleared. The lookup is a binary search and needs
// the index in ascending tile order.
const vertex_list* shoreline_database::tile_points(std::uint32_t tile) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first != tile) continue;
    cache_.splice(cache_.begin(), cache_, it);
    return &cache_.front().second;
  }
  const auto found = std::lower_bound(index_.begin(), index_.end(), tile,
                                      [](const index_entry& e, std::uint32_t t) { return e.tile < t; });
  if (found == index_.end() || found->tile != tile || found->offset == no_shoreline) return nullptr;
  // Read before evicting, so a failed read costs the cache nothing.
  vertex_list points = read_tile(tile, found->offset);
  if (cache_.size() >= cache_size) cache_.pop_back();
  cache_.emplace_front(tile, std::move(points));
  return &cache_.front().second;
}

// A tile is its number (4 bytes), a part count (2), then for each part a vertex count (2) and 8
// bytes a vertex. The parts are joined into one list, as distances are taken to vertices and not
// to the lines between them.
vertex_list shoreline_database::read_tile(std::uint32_t tile, std::uint32_t offset) {
  ++tiles_read_;
  std::uint8_t head[6];
  auto read_at = [&](void* buffer, std::size_t size, off_t at) {
    const ssize_t got = ::pread(data_.fd(), buffer, size, at);
    if (got < 0) posix::throw_errno();
    if (static_cast<std::size_t>(got) != size) throw bad_file(data_path_);
  };
  read_at(head, sizeof head, offset);
  io::little_endian::input_stream header(head, sizeof head);
  if (header.read<std::uint32_t>() != tile) throw std::runtime_error("invalid tile offset!");
  const auto parts = header.read<std::uint16_t>();
  vertex_list points;
  off_t at = static_cast<off_t>(offset) + sizeof head;
  std::vector<std::uint8_t> buffer;
  for (unsigned part = 0; part < parts; ++part) {
    std::uint8_t count_bytes[2];
    read_at(count_bytes, sizeof count_bytes, at);
    at += sizeof count_bytes;
    const std::size_t count = std::uint16_t(count_bytes[0] | count_bytes[1] << 8);
    buffer.resize(count * 8);
    read_at(buffer.data(), buffer.size(), at);
    at += static_cast<off_t>(buffer.size());
    io::little_endian::input_stream in(buffer.data(), buffer.size());
    for (std::size_t i = 0; i < count; ++i) points.push_back({in.read<std::int32_t>(), in.read<std::int32_t>()});
  }
  return points;
}

unsigned shoreline_database::proximity(const geo_point& position, double km) {
  if (!loaded_) return 0;
  // Starts 1 km beyond the limit and can only shrink. For a limit of 10 km, a vertex at 10.4
  // narrows the search but still ends in 0.
  double best = km + 1.0;
  auto consider = [&](std::uint32_t tile) {
    const vertex_list* points = tile_points(tile);
    if (points == nullptr || points->empty()) return false;
    const double distance = vertex_distance(*points, position);
    if (distance >= best) return false;
    best = distance;
    return true;
  };

  // Columns are kept unwrapped for the boxes, so that tiles across the 180th
  // meridian are compared in the same longitude as the search box.
  const std::int64_t column = (std::int64_t{position.longitude} + half_turn) / tile_width_;
  // Latitude 90 would give row 180 of 180; the clamp keeps it in row 179.
  const std::int64_t row = std::clamp<std::int64_t>((std::int64_t{position.latitude} + quarter_turn) / tile_height_, 0,
                                                    rows_ - 1);
  consider(tile_number(column, row));
  box block = tile_box(column, row);
  box search = search_box(position, best);
  for (std::int64_t k = 1;; ++k) {
    if (block.min_lon <= search.min_lon && block.min_lat <= search.min_lat && search.max_lon <= block.max_lon &&
        search.max_lat <= block.max_lat) {
      return best < km ? 2 : 0;
    }
    // Ring k: the 8k tiles at Chebyshev distance k, in four legs of 2k steps
    // (down, west, up, east) from the north-east corner.
    std::int64_t c = column + k;
    std::int64_t r = row + k;
    const std::int64_t steps[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    for (const auto& step : steps) {
      for (std::int64_t i = 0; i < 2 * k; ++i) {
        const std::int64_t wrapped_row = ((r % rows_) + rows_) % rows_;
        box tile = tile_box(c, wrapped_row);
        // The overlap test comes first, so a tile outside the search box is not read from the
        // file.
        if (tile.min_lon <= search.max_lon && search.min_lon <= tile.max_lon && tile.min_lat <= search.max_lat &&
            search.min_lat <= tile.max_lat && consider(tile_number(c, r))) {
          search = search_box(position, best);
        }
        c += step[0];
        r += step[1];
      }
    }
    // Ring k is done: the block grows by one tile on each side to match the tiles visited, which
    // is what lets the test at the top of the loop end the search.
    block.min_lon -= tile_width_;
    block.max_lon += tile_width_;
    block.min_lat -= tile_height_;
    block.max_lat += tile_height_;
  }
}

}  // namespace kvnd::geo
