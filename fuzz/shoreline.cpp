// The shoreline database: an index file and a data file of tiles, opened as
// the geography manager opens them, then asked whether the shore is near at
// positions and distances taken from the rest of the input.
//
// Input: the index as one part, the data file as another, then positions.

#include <cstdint>
#include <stdexcept>

#include "common/io/input_stream.h"
#include "daemon/geo/shoreline_database.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file index("shoreline-index");
  static fuzz::memory_file tiles("shoreline-data");
  fuzz::bytes_view input(data, size);
  const std::string& index_path = index.hold(fuzz::take_part(input));
  const std::string& data_path = tiles.hold(fuzz::take_part(input));

  kvnd::geo::shoreline_database shore;
  try {
    shore.open(index_path, data_path);
  } catch (const std::runtime_error&) {
    return 0;
  }
  io::packet::input_stream queries(input);
  for (int i = 0; i < 4 && queries.remaining() >= 10; ++i) {
    const kvnd::geo::geo_point p{queries.read<std::int32_t>(), queries.read<std::int32_t>() % 80000001};
    // Latitudes up to 80 degrees and distances of a configuration (up to a
    // few hundred km): nearer the poles every longitude is in reach, and
    // the search goes round the globe.
    const double km = queries.read<std::uint16_t>() % 500;
    try {
      shore.proximity(p, km);
    } catch (const std::runtime_error&) {
      // A tile that does not read fails the check; the engine absorbs it.
    }
  }
  return 0;
}
