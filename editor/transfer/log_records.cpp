#include "editor/transfer/log_records.h"

namespace editor {

event_record read_event_record(io::packet::input_stream& in) {
  event_record record;
  record.time = in.read<std::uint32_t>();
  record.severity = in.read<std::uint8_t>();
  record.category = in.read<std::uint8_t>();
  record.text = in.read_text();
  return record;
}

tracking_record read_tracking_record(io::packet::input_stream& in) {
  tracking_record record;
  record.flags = in.read<std::uint8_t>();
  record.modem_model = in.read<std::uint8_t>();
  record.time = in.read<std::uint32_t>();
  record.longitude = in.read<std::int32_t>();
  record.latitude = in.read<std::int32_t>();
  record.heading = in.read<std::int32_t>();
  in.skip(4);  // reserved
  record.satellite_position = in.read<std::int32_t>();
  record.tx_allowed = in.read<std::uint8_t>() != 0;
  record.acu_state = in.read<std::uint32_t>();
  // A count byte comes before the status bytes, so the vector gets 0 to 255 entries. It must be
  // resized first because read_bytes fills the storage in place.
  record.modem_status.resize(in.read<std::uint8_t>());
  in.read_bytes(record.modem_status.data(), record.modem_status.size());
  return record;
}

std::uint32_t read_log_file(std::span<const std::uint8_t> file,
                            const std::function<void(io::packet::input_stream&)>& each) {
  io::packet::input_stream in(file);
  const auto count = in.read<std::uint32_t>();
  for (std::uint32_t i = 0; i < count; ++i) each(in);
  return count;
}

void write_event_record(io::packet::output_stream& out, const event_record& record) {
  out.write<std::uint32_t>(record.time);
  out.write<std::uint8_t>(record.severity);
  out.write<std::uint8_t>(record.category);
  out.write_text(record.text);
}

void write_tracking_record(io::packet::output_stream& out, const tracking_record& record) {
  out.write<std::uint8_t>(record.flags);
  out.write<std::uint8_t>(record.modem_model);
  out.write<std::uint32_t>(record.time);
  out.write<std::int32_t>(record.longitude);
  out.write<std::int32_t>(record.latitude);
  out.write<std::int32_t>(record.heading);
  out.write<std::int32_t>(0);
  out.write<std::int32_t>(record.satellite_position);
  out.write<std::uint8_t>(record.tx_allowed ? 1 : 0);
  out.write<std::uint32_t>(record.acu_state);
  out.write<std::uint8_t>(static_cast<std::uint8_t>(record.modem_status.size()));
  out.write_bytes(record.modem_status.data(), record.modem_status.size());
}

}  // namespace editor
