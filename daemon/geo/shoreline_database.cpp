#include "daemon/geo/shoreline_database.h"

#include <fcntl.h>
#include <malloc.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>

#include "common/io/error.h"
#include "common/io/file_stream.h"
#include "common/io/input_stream.h"
#include "daemon/geo/shoreline_distance.h"

namespace kvnd::geo {

namespace {

struct index_entry {
  std::uint32_t tile;
  std::uint32_t offset;
};

std::runtime_error bad_file(const std::string& path) {
  return std::runtime_error("invalid shoreline database file '" + path + "'");
}

std::vector<std::uint8_t> read_whole(const std::string& path) {
  io::binary::file_stream file(path, O_RDONLY);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  file.read(bytes.data(), bytes.size());
  return bytes;
}

// The vertex runs of the tile records that the index names. A query only
// ever looks up tile numbers of the grid, and finds the first of equal
// entries: other entries are not read.
std::vector<shoreline_index::piece> read_tiles(const std::vector<index_entry>& index, std::int64_t tiles,
                                               const io::mapped_file& data, const std::string& path,
                                               std::uint64_t& records) {
  // Offsets in the tree are 32-bit, as the index's are.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw bad_file(path);
  std::vector<shoreline_index::piece> pieces;
  const index_entry* previous = nullptr;
  for (const index_entry& e : index) {
    const bool repeated = previous != nullptr && previous->tile == e.tile;
    previous = &e;
    if (repeated || e.tile >= tiles || e.offset == shoreline_database::no_shoreline) continue;
    try {
      if (e.offset > data.size()) throw io::underflow();
      io::little_endian::input_stream in(data.data() + e.offset, data.size() - e.offset);
      if (in.read<std::uint32_t>() != e.tile) throw std::runtime_error("invalid tile offset!");
      const auto parts = in.read<std::uint16_t>();
      for (unsigned part = 0; part < parts; ++part) {
        const auto count = in.read<std::uint16_t>();
        const auto offset = static_cast<std::uint32_t>(data.size() - in.remaining());
        in.skip(std::size_t{count} * 8);
        if (count > 0) pieces.push_back({offset, count});
      }
    } catch (const io::underflow&) {
      throw bad_file(path);
    }
    ++records;
  }
  return pieces;
}

struct shoreline_files {
  io::mapped_file data;
  std::vector<shoreline_index::piece> pieces;
  std::uint64_t records;
  std::optional<shoreline_segment_record> record;
};

// The files as open() takes them; nothing when either is missing.
std::optional<shoreline_files> read_files(const std::string& index_path, const std::string& data_path) {
  namespace fs = std::filesystem;
  if (!fs::exists(data_path) || !fs::exists(index_path)) return std::nullopt;

  const std::vector<std::uint8_t> bytes = read_whole(index_path);
  io::little_endian::input_stream in(bytes.data(), bytes.size());
  std::vector<index_entry> index;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  try {
    if (in.read<std::uint32_t>() != shoreline_database::version) {
      throw std::runtime_error("Unsupported shoreline database version!");
    }
    columns = in.read<std::int16_t>();
    rows = in.read<std::int16_t>();
    const auto count = in.read<std::uint32_t>();
    if (columns <= 0 || rows <= 0 || count > in.remaining() / 8) throw bad_file(index_path);
    index.resize(count);
    for (index_entry& e : index) e = {in.read<std::uint32_t>(), in.read<std::uint32_t>()};
  } catch (const io::underflow&) {
    throw bad_file(index_path);
  }
  shoreline_files files{io::mapped_file(data_path), {}, 0, read_segment_record(data_path)};
  files.pieces = read_tiles(index, std::int64_t{columns} * rows, files.data, data_path, files.records);
  return files;
}

}  // namespace

void shoreline_database::open(const std::string& index_path, const std::string& data_path) {
  std::optional<shoreline_files> files = read_files(index_path, data_path);
  if (!files) return;
  shoreline_index tree(files->data.data(), files->pieces);

  // Everything read: replace the previous database. The mapping keeps its
  // address when it moves, so the tree's view of it stays.
  index_ = std::move(tree);
  data_ = std::move(files->data);
  tiles_read_ += files->records;
  record_ = std::move(files->record);
  loaded_ = true;
  // The build's lists of runs and pieces (tens of MB for the world at full
  // resolution) are freed; give their pages back rather than keep them for
  // the unit's life.
  files.reset();
  ::malloc_trim(0);
}

void shoreline_database::check(const std::string& index_path, const std::string& data_path) {
  read_files(index_path, data_path);
}

double shoreline_database::vertex_distance(const vertex_list& points, const geo_point& position) {
  const sphere::unit_vector u = sphere::unit_of(position);
  double nearest = 1e100;
  for (const geo_point& p : points) {
    const double km = sphere::distance_km(u, sphere::unit_of(p));
    if (km < nearest) nearest = km;
  }
  return nearest;
}

unsigned shoreline_database::proximity(const geo_point& position, double km) const {
  return loaded_ && index_.any_nearer(position, km) ? 2 : 0;
}

}  // namespace kvnd::geo
