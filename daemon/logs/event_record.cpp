/*
 * Builds a log record from a message and converts it to and from its stored form. encode and
 * decode must keep the same field order and widths, because the stored bytes carry no tags.
 */
#include "daemon/logs/event_record.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace kvnd {

event event::make(kvnd::severity level, kvnd::category kind, std::string_view message) {
  event e;
  e.time = static_cast<std::uint32_t>(std::time(nullptr));
  e.severity = static_cast<std::uint32_t>(level);
  e.category = static_cast<std::uint32_t>(kind);
  // The array starts zeroed, so a 5-byte message leaves 75 zeros behind it. The cut counts bytes,
  // not characters.
  std::memcpy(e.text.data(), message.data(), std::min(message.size(), text_size));
  return e;
}

std::string_view event::text_view() const {
  // A message of 80 bytes has no zero to find: end is then the array's end and the view is 80
  // long.
  const auto end = std::find(text.begin(), text.end(), '\0');
  return {text.data(), static_cast<std::size_t>(end - text.begin())};
}

void event::encode(io::little_endian::output_stream& out) const {
  out.write<std::uint32_t>(time);
  out.write<std::uint32_t>(severity);
  out.write<std::uint32_t>(category);
  out.write_bytes(text.data(), text.size());
}

event event::decode(io::little_endian::input_stream& in) {
  event e;
  e.time = in.read<std::uint32_t>();
  e.severity = in.read<std::uint32_t>();
  e.category = in.read<std::uint32_t>();
  in.read_bytes(e.text.data(), e.text.size());
  return e;
}

void event::write_wire(io::packet::output_stream& out) const {
  out.write<std::uint32_t>(time);
  out.write<std::uint8_t>(static_cast<std::uint8_t>(severity));
  out.write<std::uint8_t>(static_cast<std::uint8_t>(category));
  out.write_text(text_view());
}

}  // namespace kvnd
