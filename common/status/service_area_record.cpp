/*
 * Converts one service area row to and from its wire form. The stream carries no field markers, so
 * reader and writer must keep the same fields, order and widths; a change to one needs the same
 * change in the other.
 */
#include "common/status/service_area_record.h"

namespace kvnd::status {

service_area_record read_service_area_record(io::packet::input_stream& in) {
  service_area_record a;
  a.id = in.read<std::uint32_t>();
  in.skip(4);  // reserved
  a.frequency = in.read<std::uint32_t>();
  a.bandwidth = in.read<std::uint32_t>();
  a.orbital_position = in.read<std::int32_t>();
  in.skip(4);  // reserved
  a.polarization = in.read<std::int32_t>();
  a.description = in.read_text();
  a.options = in.read_text();
  a.frequency_band = in.read<std::int32_t>();
  return a;
}

void write_service_area_record(io::packet::output_stream& out, const service_area_record& a) {
  out.write<std::uint32_t>(a.id);
  // Holds the place of the four bytes the reader skips after the id.
  out.write<std::uint32_t>(0);
  out.write<std::uint32_t>(a.frequency);
  out.write<std::uint32_t>(a.bandwidth);
  out.write<std::int32_t>(a.orbital_position);
  out.write<std::int32_t>(0);
  out.write<std::int32_t>(a.polarization);
  out.write_text(a.description);
  out.write_text(a.options);
  out.write<std::int32_t>(a.frequency_band);
}

}  // namespace kvnd::status
