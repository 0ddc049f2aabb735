/*
 * Builds the payloads of the unit's reading commands and decodes their results into pages. The
 * commands pack their arguments as big-endian 32-bit numbers; the readers consume the stream
 * strictly in field order and leave single records to the shared record readers. Log pages begin
 * with the record count, decision and area pages with the total.
 */
#include "fleet/protocol/unit_records.h"

#include "fleet/protocol/unit_codes.h"

namespace fleet::protocol {

namespace {

command two_numbers(std::uint16_t code, std::uint32_t first, std::uint32_t second) {
  command c{code, {}};
  put_u32(c.payload, first);
  put_u32(c.payload, second);
  return c;
}

// The total is on the wire only for a backwards read, so the flag must agree with the sign of the
// count requested; otherwise the first record would be read four bytes off.
template <class Record, class Read>
log_page<Record> read_page(io::packet::input_stream& in, bool backwards, Read read_one) {
  log_page<Record> page;
  const auto count = in.read<std::uint32_t>();
  if (backwards) page.total = in.read<std::uint32_t>();
  page.records.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) page.records.push_back(read_one(in));
  return page;
}

}  // namespace

command read_log_command(std::uint16_t code, std::int32_t start, std::int32_t count) {
  // Negative numbers keep their bits through the cast: start -1 goes out as 0xFFFFFFFF.
  return two_numbers(code, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(count));
}

event_page read_event_page(io::packet::input_stream in, bool backwards) {
  return read_page<editor::event_record>(in, backwards, editor::read_event_record);
}

tracking_page read_tracking_page(io::packet::input_stream in, bool backwards) {
  return read_page<editor::tracking_record>(in, backwards, editor::read_tracking_record);
}

command read_decisions_command(std::uint32_t skip, std::uint32_t wanted) {
  return two_numbers(read_decision_records, skip, wanted);
}

decision_page read_decision_page(io::packet::input_stream in) {
  decision_page page;
  page.held = in.read<std::uint32_t>();
  const auto count = in.read<std::uint32_t>();
  for (std::uint32_t i = 0; i < count; ++i) page.records.push_back(kvnd::trace::read_decision(in));
  return page;
}

command list_areas_command(std::uint32_t skip, std::uint32_t most) {
  return two_numbers(list_service_areas, skip, most);
}

area_page read_area_page(io::packet::input_stream in) {
  area_page page;
  page.total = in.read<std::uint32_t>();
  const auto count = in.read<std::uint32_t>();
  for (std::uint32_t i = 0; i < count; ++i) page.records.push_back(kvnd::status::read_service_area_record(in));
  return page;
}

command list_bounds_command(std::uint32_t area) {
  command c{list_service_bounds, {}};
  put_u32(c.payload, area);
  return c;
}

std::vector<bound_name> read_bound_names(io::packet::input_stream in) {
  // The leading count sizes the vector, and the loop then fills the entries in place, id before
  // name.
  std::vector<bound_name> names(in.read<std::uint32_t>());
  for (bound_name& b : names) {
    b.id = in.read<std::uint32_t>();
    b.name = in.read_text();
  }
  return names;
}

}  // namespace fleet::protocol
