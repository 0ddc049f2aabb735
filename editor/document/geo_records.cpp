/*
 * Turns stored bytes into bound and area records and back through the kvnd::geo readers and
 * writers. Decoding a record and encoding the result rewrites it in the current form, which is how
 * the upgrade uses these pairs.
 */
#include "editor/document/geo_records.h"

#include <stdexcept>

#include "common/io/error.h"
#include "common/io/input_stream.h"

namespace editor {

std::vector<kvnd::geo::bound_record> decode_service_bounds(std::span<const std::uint8_t> stored) {
  try {
    return kvnd::geo::read_service_bound_file(stored).bounds;
  } catch (const io::underflow&) {
    // Only an early end is reworded here; other exceptions from the reader pass through unchanged.
    throw std::runtime_error("Underflow error occured while reading service bounds data");
  }
}

std::vector<std::uint8_t> encode_service_bounds(const std::vector<kvnd::geo::bound_record>& bounds) {
  return kvnd::geo::write_service_bound_file(bounds, kvnd::geo::bound_layout::sbm_1);
}

std::vector<kvnd::geo::coordinated_area_record> decode_coordinated_areas(std::span<const std::uint8_t> stored) {
  io::little_endian::input_stream in(stored);
  const auto header = kvnd::geo::read_coordinated_area_header(in);
  // Checked before the areas are read, because the version decides how the reader takes the bytes
  // that follow.
  if (header.version > 1) throw std::runtime_error("Up-rev database formats are not supported.");
  return kvnd::geo::read_coordinated_areas(in, header.version);
}

std::vector<std::uint8_t> encode_coordinated_areas(const std::vector<kvnd::geo::coordinated_area_record>& areas) {
  return kvnd::geo::write_coordinated_area_file({kvnd::geo::area_header::cam, 1, areas});
}

}  // namespace editor
