#pragma once
// Builds the shoreline database files: vertices sorted into a grid of tiles,
// a data file of tile records and an index from tile numbers to offsets.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/geo/geo_point.h"

namespace tarv::shoreline {

// The grid and the shoreline pieces of every tile that has any.
class tile_grid {
 public:
  tile_grid(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Adds one shoreline segment (millionths of a degree). Its consecutive
  // vertices in the same tile become one part of that tile; a longitude of
  // +180 degrees is the same place as -180 and goes to the first column.
  void add_segment(const kvnd::geo::vertex_list& segment);

  std::uint32_t tile_of(const kvnd::geo::geo_point& point) const;
  // Tile number -> parts (each at most 65535 points).
  const std::map<std::uint32_t, std::vector<kvnd::geo::vertex_list>>& tiles() const { return tiles_; }
  std::size_t vertices() const { return vertices_; }

 private:
  int columns_;
  int rows_;
  std::int32_t tile_width_;
  std::int32_t tile_height_;
  std::map<std::uint32_t, std::vector<kvnd::geo::vertex_list>> tiles_;
  std::size_t vertices_ = 0;
};

// Writes the index and data files of grid; throws posix::error when a file
// cannot be written.
void write_database(const tile_grid& grid, const std::string& index_path, const std::string& data_path);

// Writes an index of the given entries as they are (for tests of readers
// that must refuse bad files).
void write_index(const std::string& path, std::uint32_t version, std::int16_t columns, std::int16_t rows,
                 const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries);

}  // namespace tarv::shoreline
