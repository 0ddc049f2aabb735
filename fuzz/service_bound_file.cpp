// A service bound file in any of its four layouts, read as the geography
// manager reads it into polygons; positions (the input's own bytes) tested
// against them; and the records written again in their layout read back the
// same.

#include <cstdint>
#include <stdexcept>

#include "common/geo/polygon.h"
#include "common/geo/service_bound_file.h"
#include "common/io/error.h"
#include "common/io/input_stream.h"
#include "daemon/geo/map_manager.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("service-bounds");
  const fuzz::bytes_view input(data, size);

  std::vector<kvnd::geo::bound_polygon> polygons;
  try {
    polygons = kvnd::map_manager::read_bound_file(file.hold(input));
  } catch (const std::runtime_error&) {
    return 0;
  }
  io::little_endian::input_stream positions(input);
  for (int i = 0; i < 8 && positions.remaining() >= 8; ++i) {
    const kvnd::geo::geo_point p{positions.read<std::int32_t>(), positions.read<std::int32_t>()};
    for (const auto& bound : polygons) kvnd::geo::point_in_polygon(p, bound.shape);
  }

  const kvnd::geo::service_bound_file read = kvnd::geo::read_service_bound_file(input);
  const auto written = kvnd::geo::write_service_bound_file(read.bounds, read.layout);
  const kvnd::geo::service_bound_file again = kvnd::geo::read_service_bound_file(written);
  if (again.layout != read.layout || again.bounds != read.bounds) __builtin_trap();
  return 0;
}
