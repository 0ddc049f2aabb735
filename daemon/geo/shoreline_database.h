#pragma once
// The shoreline database: the globe cut into a grid of tiles, the shoreline
// vertices of each tile in a data file, and an index from tile numbers to
// offsets in it. Answers whether any shoreline vertex lies within a distance
// of a position. The data file is mapped when the database opens and its
// tile records are read once into a tree of boxes over runs of vertices
// (shoreline_index), which answers every query in place. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/geo/geo_point.h"
#include "common/geo/shoreline_segment_record.h"
#include "common/io/mapped_file.h"
#include "daemon/geo/shoreline_index.h"

namespace kvnd::geo {

class shoreline_database {
 public:
  static constexpr std::uint32_t version = 0x01000001;
  static constexpr std::uint32_t no_shoreline = 0xFFFFFFFF;

  // Loads the index, maps the data file, reads every tile record the index
  // names into the tree and reads the segment record beside the data file,
  // if there is one; when either database file is missing nothing changes.
  // A file that cannot be read or does not hold what it announces (a tile
  // record of another tile with "invalid tile offset!", the segment record
  // included) fails, leaving the database as it was.
  void open(const std::string& index_path, const std::string& data_path);
  // Fails as open() would, without building anything.
  static void check(const std::string& index_path, const std::string& data_path);

  // 2 when some shoreline vertex lies less than km away, else 0 (also while
  // never loaded).
  unsigned proximity(const geo_point& position, double km) const;

  bool loaded() const { return loaded_; }
  // The record of the loaded database's longest segment; nothing for a
  // database without one (the distance is then to vertices alone).
  const std::optional<shoreline_segment_record>& segment_record() const { return record_; }
  // Half the longest segment: how much nearer than its nearest vertex the
  // coast the database was built from may be. 0 without a record.
  double segment_margin_km() const { return record_ ? record_->max_segment_km / 2 : 0.0; }
  // Tile records read from the data file so far: every one at each open.
  std::uint64_t tiles_read() const { return tiles_read_; }
  // Vertices in the loaded database, and the memory its tree takes beside
  // the mapped data file.
  std::size_t vertices() const { return index_.vertices(); }
  std::size_t index_bytes() const { return index_.memory_bytes(); }

  // Great-circle distance in km from position to the nearest of points, on a
  // sphere of radius 6378.137 km; 1e100 without points.
  static double vertex_distance(const vertex_list& points, const geo_point& position);

 private:
  bool loaded_ = false;
  io::mapped_file data_;
  shoreline_index index_;
  std::uint64_t tiles_read_ = 0;
  std::optional<shoreline_segment_record> record_;
};

}  // namespace kvnd::geo
