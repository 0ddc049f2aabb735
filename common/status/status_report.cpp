/*
 * Reads and writes the two status results field by field. Nothing on the wire names a field, so
 * order and width are the whole format, and a change in a reader needs the same change in its
 * writer.
 */
#include "common/status/status_report.h"

namespace kvnd::status {

status_report read_status_report(io::packet::input_stream& in) {
  status_report r;
  // Longitude comes before latitude; both are signed 32-bit values, so swapping them would raise
  // no error.
  r.longitude = in.read<std::int32_t>();
  r.latitude = in.read<std::int32_t>();
  r.heading = in.read<std::int32_t>();
  in.skip(4);  // reserved
  r.tick_delay_ms = in.read<std::uint32_t>();
  r.tracking_period_min = in.read<std::uint32_t>();
  r.transmit = in.read<bool>();
  r.automatic = in.read<bool>();
  r.stealth = in.read<bool>();
  r.last_poll = in.read<std::uint32_t>();
  r.seconds_running = in.read<std::uint32_t>();
  r.management_address = in.read_ipv4();
  r.management_value = in.read<std::uint32_t>();
  r.coordinated_area = in.read<std::uint32_t>();
  r.coordinated_area_transmit = in.read<bool>();
  r.shoreline_km = in.read<double>();
  r.near_shore = in.read<bool>();
  return r;
}

status_text read_status_text(io::packet::input_stream& in) {
  status_text t;
  t.transmit = in.read<bool>();
  t.area = in.read<std::uint32_t>();
  t.bound = in.read<std::uint32_t>();
  t.area_text = in.read_text();
  t.reason = in.read_text();
  t.near_shore = in.read<bool>();
  return t;
}

void write_status_report(io::packet::output_stream& out, const status_report& r) {
  // Bytes written here can go to read_status_report only once this byte has been taken off;
  // otherwise each field is read one byte early.
  out.write<std::uint8_t>(0);
  out.write<std::int32_t>(r.longitude);
  out.write<std::int32_t>(r.latitude);
  out.write<std::int32_t>(r.heading);
  // Fills the four bytes that the reader skips between the heading and the tick delay.
  out.write<std::int32_t>(0);
  out.write<std::uint32_t>(r.tick_delay_ms);
  out.write<std::uint32_t>(r.tracking_period_min);
  out.write<bool>(r.transmit);
  out.write<bool>(r.automatic);
  out.write<bool>(r.stealth);
  out.write<std::uint32_t>(r.last_poll);
  out.write<std::uint32_t>(r.seconds_running);
  out.write_ipv4(r.management_address);
  out.write<std::uint32_t>(r.management_value);
  out.write<std::uint32_t>(r.coordinated_area);
  out.write<bool>(r.coordinated_area_transmit);
  out.write<double>(r.shoreline_km);
  out.write<bool>(r.near_shore);
}

void write_status_text(io::packet::output_stream& out, const status_text& t) {
  // As in write_status_report, the reader does not expect this byte.
  out.write<std::uint8_t>(0);
  out.write<bool>(t.transmit);
  out.write<std::uint32_t>(t.area);
  out.write<std::uint32_t>(t.bound);
  out.write_text(t.area_text);
  out.write_text(t.reason);
  out.write<bool>(t.near_shore);
}

}  // namespace kvnd::status
