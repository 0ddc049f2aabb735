#pragma once
// The polygon ring shared by the service bound and coordinated area files: an
// unsigned 32-bit vertex count, then longitude and latitude per vertex.

#include <cstddef>
#include <cstdint>

#include "common/geo/geo_point.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::geo {

// Throws io::underflow when the stream cannot hold count items of item_size
// bytes, before anything is allocated for them.
void check_fits(const io::little_endian::input_stream& in, std::uint32_t count, std::size_t item_size);

vertex_list read_vertices(io::little_endian::input_stream& in);
void write_vertices(io::little_endian::output_stream& out, const vertex_list& vertices);
std::size_t vertices_size(const vertex_list& vertices);

}  // namespace kvnd::geo
