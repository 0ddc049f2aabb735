// The coordinated areas file with or without its header, read as the
// geography manager reads it; the transmit decision at positions taken from
// the input's own bytes; and the areas written again read back the same.

#include <cstdint>
#include <stdexcept>

#include "common/geo/coordinated_area_file.h"
#include "common/io/input_stream.h"
#include "daemon/geo/map_manager.h"
#include "daemon/upload/upload_manager.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("coordinated-areas");
  static kvnd::upload_manager uploads;  // takes the map manager's transfer items
  static kvnd::map_manager geography;
  const fuzz::bytes_view input(data, size);

  try {
    geography.read_coordinated_areas(file.hold(input));
  } catch (const std::runtime_error&) {
    return 0;
  }
  io::little_endian::input_stream positions(input);
  for (int i = 0; i < 8 && positions.remaining() >= 8; ++i) {
    const kvnd::geo::geo_point p{positions.read<std::int32_t>(), positions.read<std::int32_t>()};
    geography.check_position(p, 10.0);
  }

  // Compared as bytes: a distance that is not a number is never equal to
  // itself.
  const auto written = kvnd::geo::write_coordinated_area_file(kvnd::geo::read_coordinated_area_file(input));
  const auto again = kvnd::geo::write_coordinated_area_file(kvnd::geo::read_coordinated_area_file(written));
  if (again != written) __builtin_trap();
  return 0;
}
