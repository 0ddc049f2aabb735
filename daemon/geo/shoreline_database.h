#pragma once
// The shoreline database: the globe cut into a grid of tiles, the shoreline
// vertices of each tile in a data file, and an index from tile numbers to
// offsets in it. Answers whether any shoreline vertex lies within a distance
// of a position, reading only the tiles the shrinking search box touches and
// keeping the nine most recently used in memory. Main thread only.

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geo/geo_point.h"
#include "common/geo/shoreline_segment_record.h"
#include "common/io/file_stream.h"

namespace kvnd::geo {

class shoreline_database {
 public:
  static constexpr std::uint32_t version = 0x01000001;
  static constexpr std::uint32_t no_shoreline = 0xFFFFFFFF;
  static constexpr std::size_t cache_size = 9;

  // Loads the index, opens the data file and reads the segment record beside
  // it, if there is one; when either database file is missing nothing
  // changes. A file that cannot be read or does not hold what it announces
  // (the record included) fails, leaving the database as it was.
  void open(const std::string& index_path, const std::string& data_path);

  // 2 when some shoreline vertex lies less than km away, else 0 (also while
  // never loaded).
  unsigned proximity(const geo_point& position, double km);

  bool loaded() const { return loaded_; }
  // The record of the loaded database's longest segment; nothing for a
  // database without one (the distance is then to vertices alone).
  const std::optional<shoreline_segment_record>& segment_record() const { return record_; }
  // Half the longest segment: how much nearer than its nearest vertex the
  // coast the database was built from may be. 0 without a record.
  double segment_margin_km() const { return record_ ? record_->max_segment_km / 2 : 0.0; }
  // Tile records read from the data file so far (cache misses).
  std::uint64_t tiles_read() const { return tiles_read_; }

  // Great-circle distance in km from position to the nearest of points, on a
  // sphere of radius 6378.137 km; 1e100 without points.
  static double vertex_distance(const vertex_list& points, const geo_point& position);

 private:
  struct index_entry {
    std::uint32_t tile;
    std::uint32_t offset;
  };
  struct box {
    std::int64_t min_lon, min_lat, max_lon, max_lat;
  };

  box search_box(const geo_point& position, double km) const;
  box tile_box(std::int64_t column, std::int64_t row) const;
  std::uint32_t tile_number(std::int64_t column, std::int64_t row) const;
  const vertex_list* tile_points(std::uint32_t tile);
  vertex_list read_tile(std::uint32_t tile, std::uint32_t offset);

  bool loaded_ = false;
  std::string data_path_;
  io::binary::file_stream data_;
  std::vector<index_entry> index_;
  std::list<std::pair<std::uint32_t, vertex_list>> cache_;  // most recently used first
  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
  std::int32_t tile_width_ = 0;
  std::int32_t tile_height_ = 0;
  std::uint64_t tiles_read_ = 0;
  std::optional<shoreline_segment_record> record_;
};

}  // namespace kvnd::geo
