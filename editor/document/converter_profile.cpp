/*
 * Packs a converter profile into a fixed little-endian record and unpacks it again, with the write
 * and read steps in the same order so that the two mirror each other.
 */
#include "editor/document/converter_profile.h"

#include <algorithm>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace editor {

namespace {

// Takes 28 bytes: 4 + 4 + 8 + 8 + 4. read_side has to keep the same order and widths.
void write_side(io::little_endian::output_stream& out, const converter_side& side) {
  out.write<std::uint32_t>(side.flags);
  out.write<std::uint32_t>(side.bandwidth);
  out.write<std::int64_t>(side.if_reference);
  out.write<std::int64_t>(side.rf_reference);
  out.write<std::uint32_t>(side.enabled);
}

converter_side read_side(io::little_endian::input_stream& in) {
  converter_side side;
  side.flags = in.read<std::uint32_t>();
  side.bandwidth = in.read<std::uint32_t>();
  side.if_reference = in.read<std::int64_t>();
  side.rf_reference = in.read<std::int64_t>();
  side.enabled = in.read<std::uint32_t>();
  return side;
}

}  // namespace

std::array<std::uint8_t, converter_record_size> encode_converter(const converter_profile& profile) {
  std::array<std::uint8_t, converter_record_size> record{};
  io::little_endian::output_stream out(record.data(), record.size());
  out.write<std::int16_t>(profile.tdm_reference_power);
  out.write<std::uint8_t>(profile.tdm_reference_power_enabled);
  write_side(out, profile.up);
  out.write<std::uint16_t>(profile.reserved);
  write_side(out, profile.down);
  return record;
}

converter_profile decode_converter(std::span<const std::uint8_t> stored) {
  // Starts from an encoded default profile, so fields that a short record lacks keep their
  // defaults. A stored record of 31 bytes fills the power fields and the up side (3 + 28), leaving
  // reserved and down at the defaults; bytes beyond the record size are ignored.
  auto record = encode_converter(converter_profile{});
  std::copy_n(stored.begin(), std::min(stored.size(), record.size()), record.begin());

  io::little_endian::input_stream in(record.data(), record.size());
  converter_profile profile;
  profile.tdm_reference_power = in.read<std::int16_t>();
  profile.tdm_reference_power_enabled = in.read<std::uint8_t>();
  profile.up = read_side(in);
  profile.reserved = in.read<std::uint16_t>();
  profile.down = read_side(in);
  return profile;
}

}  // namespace editor
