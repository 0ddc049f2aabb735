/*
 * Sorts shoreline vertices into a grid of tiles and writes them as two little-endian files.
 * add_segment cuts each segment into parts by tile; write_database then walks the tiles, appends
 * one record per tile to a buffer and notes where each record starts; write_index stores those
 * starts. Positions are in millionths of a degree throughout. Counts inside the records are 16
 * bits wide and offsets 32, which is where the limits enforced on parts, tiles and data size come
 * from.
 */
#include "tools/shoreline/shoreline_writer.h"

#include <limits>
#include <stdexcept>

#include "common/io/output_stream.h"
#include "common/io/replace_file.h"

namespace tarv::shoreline {

namespace {
constexpr std::int64_t half_turn = 180000000;
constexpr std::int64_t quarter_turn = 90000000;
// Both the number of points in a part and the number of parts in a tile are written as 16-bit
// counts.
constexpr std::size_t max_part = std::numeric_limits<std::uint16_t>::max();

// A little-endian byte string grown as it is written.
class byte_writer {
 public:
  // Callers name T explicitly, so the width of a field in the file is set at the call and not by
  // the type of the argument.
  template <class T>
  void put(T value) {
    std::uint8_t bytes[sizeof(T)];
    io::little_endian::output_stream out(bytes, sizeof bytes);
    out.write<T>(value);
    data_.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  std::size_t size() const { return data_.size(); }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};
}  // namespace

// The initialisers run before the check in the body, so they use 0 for a count that is not
// positive instead of dividing by it. 360 columns give a width of 1000000, one degree.
tile_grid::tile_grid(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      tile_width_(columns > 0 ? static_cast<std::int32_t>(2 * half_turn / columns) : 0),
      tile_height_(rows > 0 ? static_cast<std::int32_t>(2 * quarter_turn / rows) : 0) {
  // The index header stores both counts as signed 16-bit numbers, hence the upper limit.
  if (columns <= 0 || rows <= 0 || columns > std::numeric_limits<std::int16_t>::max() ||
      rows > std::numeric_limits<std::int16_t>::max()) {
    throw std::invalid_argument("columns and rows must be between 1 and 32767");
  }
}

// With 360 x 180 tiles, longitude 4500000 and latitude 52000000 give column 184 and row 142, so
// tile 184 + 142 * 360 = 51304.
std::uint32_t tile_grid::tile_of(const kvnd::geo::geo_point& p) const {
  const std::int64_t column = ((p.longitude + half_turn) / tile_width_) % columns_;
  std::int64_t row = (p.latitude + quarter_turn) / tile_height_;
  // Latitude +90 degrees gives row 180 of 180 and belongs to the top row, 179. Rows are clamped,
  // not wrapped like columns, since the poles do not meet.
  if (row >= rows_) row = rows_ - 1;
  return static_cast<std::uint32_t>(column + row * columns_);
}

// Each vertex is stored once, in its own tile. A segment that comes back to a tile opens a new
// part there: vertices in tiles A A B A make two parts in A and one in B.
void tile_grid::add_segment(const kvnd::geo::vertex_list& segment) {
  std::uint32_t current = 0;
  kvnd::geo::vertex_list* part = nullptr;
  for (kvnd::geo::geo_point p : segment) {
    if (p.longitude >= half_turn) p.longitude -= static_cast<std::int32_t>(2 * half_turn);
    const std::uint32_t tile = tile_of(p);
    // current means something only once part is set. The pointer stays good while parts are added
    // to the map, because it is replaced at every emplace_back and map nodes do not move.
    if (part == nullptr || tile != current || part->size() == max_part) {
      auto& parts = tiles_[tile];
      if (parts.size() == max_part) throw std::runtime_error("a tile holds more than 65535 parts: use a finer grid");
      part = &parts.emplace_back();
      current = tile;
    }
    part->push_back(p);
    ++vertices_;
  }
}

// The map is ordered, so both the records and the index entries run in ascending tile number.
void write_database(const tile_grid& grid, const std::string& index_path, const std::string& data_path) {
  byte_writer data;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (const auto& [tile, parts] : grid.tiles()) {
    if (data.size() > std::numeric_limits<std::uint32_t>::max() - 1) throw std::runtime_error("data file too large");
    entries.emplace_back(tile, static_cast<std::uint32_t>(data.size()));
    data.put<std::uint32_t>(tile);
    data.put<std::uint16_t>(static_cast<std::uint16_t>(parts.size()));
    for (const auto& part : parts) {
      data.put<std::uint16_t>(static_cast<std::uint16_t>(part.size()));
      for (const auto& p : part) {
        data.put<std::int32_t>(p.longitude);
        data.put<std::int32_t>(p.latitude);
      }
    }
  }
  // The data goes first: if this throws, the index is not touched.
  io::replace_file(data_path, data.data());
  write_index(index_path, 0x01000001, static_cast<std::int16_t>(grid.columns()), static_cast<std::int16_t>(grid.rows()),
              entries);
}

// The header takes 12 bytes and each entry 8, so three entries make a file of 36 bytes. Nothing is
// checked or sorted here.
void write_index(const std::string& path, std::uint32_t version, std::int16_t columns, std::int16_t rows,
                 const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  byte_writer index;
  index.put<std::uint32_t>(version);
  index.put<std::int16_t>(columns);
  index.put<std::int16_t>(rows);
  index.put<std::uint32_t>(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tile, offset] : entries) {
    index.put<std::uint32_t>(tile);
    index.put<std::uint32_t>(offset);
  }
  io::replace_file(path, index.data());
}

}  // namespace tarv::shoreline
