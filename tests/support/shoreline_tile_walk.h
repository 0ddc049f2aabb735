/*
 * Loads an index of tile numbers with offsets and a data file of shoreline vertices, then tells
 * whether a vertex lies closer to a position than a given number of kilometres. The constructor
 * derives the tile size from the grid, and the box arithmetic rests on it. A query turns columns
 * and rows into tile numbers, decodes tiles on first use into a cache and narrows its search box
 * with each closer vertex. Positions and boxes are integers in millionths of a degree.
 */
#pragma once
// The shoreline query as the database's file layout describes it, kept as
// the reference that the unit's index must agree with: from the position's
// own tile outwards ring by ring, every tile whose box meets the search box
// of the nearest distance found so far, until the examined block holds the
// search box. Columns stay unwrapped for the boxes (shoreline across the
// 180th meridian is found) and beyond a pole every longitude is in reach.
// Reads both files whole; for tests and benchmarks only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/geo/geo_point.h"
#include "common/io/input_stream.h"
#include "daemon/geo/shoreline_database.h"

namespace tarv::testing {

class shoreline_tile_walk {
 public:
  shoreline_tile_walk(const std::string& index_path, const std::string& data_path) : data_(whole(data_path)) {
    const std::vector<std::uint8_t> bytes = whole(index_path);
    io::little_endian::input_stream in(bytes.data(), bytes.size());
    if (in.read<std::uint32_t>() != kvnd::geo::shoreline_database::version) throw std::runtime_error("version");
    columns_ = in.read<std::int16_t>();
    rows_ = in.read<std::int16_t>();
    index_.resize(in.read<std::uint32_t>());
    // Braces evaluate left to right, so the tile number is read before the offset, as the file
    // stores them.
    for (auto& e : index_) e = {in.read<std::uint32_t>(), in.read<std::uint32_t>()};
    tile_width_ = 2 * half_turn / columns_;
    tile_height_ = 2 * quarter_turn / rows_;
  }

  // Every vertex of the tiles of the grid that the index names.
  static kvnd::geo::vertex_list vertices(const std::string& index_path, const std::string& data_path) {
    shoreline_tile_walk walk(index_path, data_path);
    kvnd::geo::vertex_list all;
    for (std::int64_t tile = 0; tile < walk.columns_ * walk.rows_; ++tile) {
      if (const kvnd::geo::vertex_list* points = walk.tile_points(static_cast<std::uint32_t>(tile))) {
        all.insert(all.end(), points->begin(), points->end());
        // Keeps one decoded tile in memory at a time; points refers into the cache, so this must
        // follow the insert.
        walk.tiles_.clear();
      }
    }
    return all;
  }

  unsigned proximity(const kvnd::geo::geo_point& position, double km) {
    // Starts 1 km beyond the limit: with km = 10, a vertex at 10.5 lowers best to 10.5 and still
    // yields 0, while one at 9.9 yields 2.
    double best = km + 1.0;
    // Returns true only when best shrank, which is when the search box needs computing again. A
    // tile met twice changes nothing.
    auto consider = [&](std::uint32_t tile) {
      const kvnd::geo::vertex_list* points = tile_points(tile);
      if (points == nullptr || points->empty()) return false;
      const double distance = kvnd::geo::shoreline_database::vertex_distance(*points, position);
      if (distance >= best) return false;
      best = distance;
      return true;
    };
    const std::int64_t column = (std::int64_t{position.longitude} + half_turn) / tile_width_;
    // Latitude 90 degrees would give row rows_, one past the last, hence the clamp. The column
    // needs none, as tile_number wraps it.
    const std::int64_t row =
        std::clamp<std::int64_t>((std::int64_t{position.latitude} + quarter_turn) / tile_height_, 0, rows_ - 1);
    consider(tile_number(column, row));
    box block = tile_box(column, row);
    box search = search_box(position, best);
    for (std::int64_t k = 1;; ++k) {
      if (block.min_lon <= search.min_lon && block.min_lat <= search.min_lat && search.max_lon <= block.max_lon &&
          search.max_lat <= block.max_lat) {
        return best < km ? 2 : 0;
      }
      // Ring k starts at the corner (column + k, row + k) and takes 2k steps along each side, 8k
      // tiles in all: 8 for k = 1.
      std::int64_t c = column + k;
      std::int64_t r = row + k;
      const std::int64_t steps[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
      for (const auto& step : steps) {
        for (std::int64_t i = 0; i < 2 * k; ++i) {
          const box tile = tile_box(c, ((r % rows_) + rows_) % rows_);
          if (tile.min_lon <= search.max_lon && search.min_lon <= tile.max_lon && tile.min_lat <= search.max_lat &&
              search.min_lat <= tile.max_lat && consider(tile_number(c, r))) {
            search = search_box(position, best);
          }
          c += step[0];
          r += step[1];
        }
      }
      block = {block.min_lon - tile_width_, block.min_lat - tile_height_, block.max_lon + tile_width_,
               block.max_lat + tile_height_};
    }
  }

 private:
  static constexpr std::int64_t half_turn = 180000000;
  static constexpr std::int64_t quarter_turn = 90000000;
  static constexpr double pi = 3.141592653589793;
  struct entry {
    std::uint32_t tile, offset;
  };
  struct box {
    std::int64_t min_lon, min_lat, max_lon, max_lat;
  };

  static std::vector<std::uint8_t> whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::int64_t millionths(double radians) { return static_cast<std::int64_t>(radians * 180000000.0 / pi); }

  // The half width divides the angular radius by the cosine at the circle's edge nearest the pole,
  // which never underestimates it. At latitude 60 and 100 km, delta is about 0.90 degrees and
  // lambda about 1.85. An edge at or past the pole gives the full half turn.
  box search_box(const kvnd::geo::geo_point& position, double km) const {
    const double lat = position.latitude * pi / 180000000.0;
    const double lon = position.longitude * pi / 180000000.0;
    const double delta = std::min(km / 6378.137, pi);
    const double edge = lat <= 0 ? lat - delta : lat + delta;
    const double cosine = std::cos(edge);
    const double lambda = std::abs(edge) >= pi / 2 || cosine <= 0 ? pi : std::min(delta / cosine, pi);
    return {millionths(lon - lambda), millionths(lat - delta), millionths(lon + lambda), millionths(lat + delta)};
  }
  box tile_box(std::int64_t column, std::int64_t row) const {
    const std::int64_t lon = column * tile_width_ - half_turn;
    const std::int64_t lat = row * tile_height_ - quarter_turn;
    return {lon, lat, lon + tile_width_, lat + tile_height_};
  }
  // The remainder of a negative number is negative, so the size is added before the second one:
  // with 360 columns, -1 becomes 359.
  std::uint32_t tile_number(std::int64_t column, std::int64_t row) const {
    column = ((column % columns_) + columns_) % columns_;
    row = ((row % rows_) + rows_) % rows_;
    return static_cast<std::uint32_t>(column + row * columns_);
  }
  // Returns null for a tile that is not in the index or has no offset. The binary search needs the
  // index sorted by tile number. All parts of a tile are joined into one list; the pointer stays
  // valid while other tiles are added, until the cache is cleared.
  const kvnd::geo::vertex_list* tile_points(std::uint32_t tile) {
    if (const auto cached = tiles_.find(tile); cached != tiles_.end()) return &cached->second;
    const auto found = std::lower_bound(index_.begin(), index_.end(), tile,
                                        [](const entry& e, std::uint32_t t) { return e.tile < t; });
    if (found == index_.end() || found->tile != tile || found->offset == 0xFFFFFFFF) return nullptr;
    io::little_endian::input_stream in(data_.data() + found->offset, data_.size() - found->offset);
    if (in.read<std::uint32_t>() != tile) throw std::runtime_error("invalid tile offset!");
    kvnd::geo::vertex_list& points = tiles_[tile];
    for (unsigned parts = in.read<std::uint16_t>(); parts > 0; --parts) {
      for (unsigned count = in.read<std::uint16_t>(); count > 0; --count) {
        points.push_back({in.read<std::int32_t>(), in.read<std::int32_t>()});
      }
    }
    return &points;
  }

  std::vector<std::uint8_t> data_;
  std::vector<entry> index_;
  std::map<std::uint32_t, kvnd::geo::vertex_list> tiles_;
  std::int64_t columns_ = 0, rows_ = 0, tile_width_ = 0, tile_height_ = 0;
};

}  // namespace tarv::testing
