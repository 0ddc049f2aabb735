#include "daemon/logs/tracking_entry.h"

#include <algorithm>

namespace kvnd {

namespace {

// The 32 leading bytes in the same order in both forms.
template <class Stream>
void write_head(const tracking_entry& e, Stream& out) {
  out.template write<std::uint8_t>(e.flags);
  out.template write<std::uint8_t>(e.modem_model);
  out.template write<std::uint32_t>(e.time);
  out.template write<std::int32_t>(e.longitude);
  out.template write<std::int32_t>(e.latitude);
  out.template write<std::int32_t>(e.heading);
  // Four zero bytes that decode skips; without them every later field would shift.
  out.template write<std::uint32_t>(0);
  out.template write<std::int32_t>(e.satellite_position);
  out.template write<bool>(e.tx_allowed);
  out.template write<std::uint32_t>(e.acu_state);
  out.template write<std::uint8_t>(e.status_length);
}

}  // namespace

void tracking_entry::encode(io::little_endian::output_stream& out) const {
  write_head(*this, out);
  out.write_bytes(modem_status.data(), modem_status.size());
}

tracking_entry tracking_entry::decode(io::little_endian::input_stream& in) {
  tracking_entry e;
  e.flags = in.read<std::uint8_t>();
  e.modem_model = in.read<std::uint8_t>();
  e.time = in.read<std::uint32_t>();
  e.longitude = in.read<std::int32_t>();
  e.latitude = in.read<std::int32_t>();
  e.heading = in.read<std::int32_t>();
  in.skip(4);
  e.satellite_position = in.read<std::int32_t>();
  e.tx_allowed = in.read<bool>();
  e.acu_state = in.read<std::uint32_t>();
  // Capped because write_wire uses it as a length into the 128-byte array: a stored 200 becomes
  // 128.
  e.status_length = std::min<std::uint8_t>(in.read<std::uint8_t>(), status_capacity);
  in.read_bytes(e.modem_status.data(), e.modem_status.size());
  return e;
}

void tracking_entry::write_wire(io::packet::output_stream& out) const {
  write_head(*this, out);
  out.write_bytes(modem_status.data(), status_length);
}

}  // namespace kvnd
