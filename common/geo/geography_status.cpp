#include "common/geo/geography_status.h"

namespace kvnd::geo {

void write_geography_status(io::packet::output_stream& out, const geography_status& s) {
  out.write<bool>(s.shoreline_loaded);
  out.write<double>(s.max_segment_km);
  out.write<double>(s.segment_margin_km);
  out.write_text(s.source);
  out.write<double>(s.shoreline_km);
  out.write<std::uint32_t>(s.resume_seconds);
  out.write<double>(s.resume_margin_km);
  out.write<std::uint8_t>(s.held_zone);
  out.write<std::uint32_t>(s.held_area);
  out.write<std::uint8_t>(s.held_by);
  out.write<std::uint32_t>(s.outside_seconds);
}

geography_status read_geography_status(io::packet::input_stream& in) {
  geography_status s;
  s.shoreline_loaded = in.read<bool>();
  s.max_segment_km = in.read<double>();
  s.segment_margin_km = in.read<double>();
  s.source = in.read_text();
  s.shoreline_km = in.read<double>();
  s.resume_seconds = in.read<std::uint32_t>();
  s.resume_margin_km = in.read<double>();
  s.held_zone = in.read<std::uint8_t>();
  s.held_area = in.read<std::uint32_t>();
  s.held_by = in.read<std::uint8_t>();
  s.outside_seconds = in.read<std::uint32_t>();
  return s;
}

}  // namespace kvnd::geo
