/*
 * Reads and writes a counted list of vertices, eight bytes each, and tells beforehand how many
 * bytes the list will take. Longitude precedes latitude in both directions.
 */
#include "common/geo/vertex_list_io.h"

#include <limits>

namespace kvnd::geo {

void check_fits(const io::little_endian::input_stream& in, std::uint32_t count, std::size_t item_size) {
  // Widened before multiplying: with a 32-bit size type, 0x20000000 items of 8 bytes would wrap to
  // 0 and pass.
  if (static_cast<std::uint64_t>(count) * item_size > in.remaining()) throw io::underflow();
}

vertex_list read_vertices(io::little_endian::input_stream& in) {
  const auto count = in.read<std::uint32_t>();
  check_fits(in, count, 2 * sizeof(std::int32_t));
  vertex_list vertices(count);
  for (geo_point& p : vertices) {
    p.longitude = in.read<std::int32_t>();
    p.latitude = in.read<std::int32_t>();
  }
  return vertices;
}

void write_vertices(io::little_endian::output_stream& out, const vertex_list& vertices) {
  if (vertices.size() > std::numeric_limits<std::uint32_t>::max()) throw io::overflow();
  out.write<std::uint32_t>(static_cast<std::uint32_t>(vertices.size()));
  for (const geo_point& p : vertices) {
    out.write<std::int32_t>(p.longitude);
    out.write<std::int32_t>(p.latitude);
  }
}

// Must match what write_vertices emits, as callers size their buffers by it: three vertices take 4
// + 24 = 28 bytes.
std::size_t vertices_size(const vertex_list& vertices) { return 4 + 8 * vertices.size(); }

}  // namespace kvnd::geo
