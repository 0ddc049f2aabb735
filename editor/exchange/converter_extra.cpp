/*
 * Translates a converter profile to and from a compact binary record: code byte, presence byte,
 * then up, down and TDM blocks in that fixed order. The presence byte alone tells the reader which
 * blocks follow, so writer and reader must test the same bits in the same order.
 */
#include "editor/exchange/converter_extra.h"

#include <stdexcept>

#include "common/io/error.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace editor {

namespace {

constexpr std::uint8_t extra_code = 0xC1;
constexpr std::uint8_t up_present = 1;
constexpr std::uint8_t down_present = 2;
constexpr std::uint8_t tdm_present = 4;
// The converter flags always go out with these two bits set.
constexpr std::uint32_t sent_flag_bits = 6;
// Code and presence bytes, two sides of 4 + 4 + 8 + 8 = 24 bytes each, and the 16-bit power: 52
// bytes at most.
constexpr std::size_t largest_extra = 2 + 24 + 24 + 2;

void write_side(io::packet::output_stream& out, const converter_side& side) {
  // Only the outgoing value gets the bits; the profile is untouched. Flags of 0 are sent as 6 and
  // read back as 6.
  out.write<std::uint32_t>(side.flags | sent_flag_bits);
  out.write<std::uint32_t>(side.bandwidth);
  out.write<std::int64_t>(side.if_reference);
  out.write<std::int64_t>(side.rf_reference);
}

void read_side(io::packet::input_stream& in, converter_side& side) {
  side.flags = in.read<std::uint32_t>();
  side.bandwidth = in.read<std::uint32_t>();
  side.if_reference = in.read<std::int64_t>();
  side.rf_reference = in.read<std::int64_t>();
}

void apply(io::packet::input_stream& in, converter_profile& profile) {
  in.skip(1);  // the code
  const auto present = in.read<std::uint8_t>();
  // Without this return the assignments below would disable all three blocks.
  if (present == 0) return;
  profile.up.enabled = (present & up_present) != 0;
  if (profile.up.enabled) read_side(in, profile.up);
  profile.down.enabled = (present & down_present) != 0;
  // A block that is absent loses only its enabled mark; its numbers stay as they were.
  if (profile.down.enabled) read_side(in, profile.down);
  profile.tdm_reference_power_enabled = (present & tdm_present) != 0;
  if (profile.tdm_reference_power_enabled) profile.tdm_reference_power = in.read<std::int16_t>();
}

}  // namespace

bool has_converter_extra(const converter_profile& profile) {
  return profile.up.enabled != 0 || profile.down.enabled != 0 || profile.tdm_reference_power_enabled != 0;
}

std::vector<std::uint8_t> encode_converter_extra(const converter_profile& profile) {
  std::vector<std::uint8_t> extra(largest_extra);
  io::packet::output_stream out(extra.data(), extra.size());
  // Up and TDM without down give 1 | 4 = 5, and a record of 2 + 24 + 2 = 28 bytes.
  const std::uint8_t present = (profile.up.enabled != 0 ? up_present : 0) |
                               (profile.down.enabled != 0 ? down_present : 0) |
                               (profile.tdm_reference_power_enabled != 0 ? tdm_present : 0);
  out.write<std::uint8_t>(extra_code);
  out.write<std::uint8_t>(present);
  if ((present & up_present) != 0) write_side(out, profile.up);
  if ((present & down_present) != 0) write_side(out, profile.down);
  if ((present & tdm_present) != 0) out.write<std::int16_t>(profile.tdm_reference_power);
  extra.resize(out.written());
  return extra;
}

void apply_converter_extra(converter_profile& profile, std::span<const std::uint8_t> extra) {
  io::packet::input_stream in(extra);
  // Decoding goes into a copy, so an extra that ends too early leaves the caller's profile as it
  // was.
  converter_profile updated = profile;
  try {
    apply(in, updated);
  } catch (const io::underflow&) {
    throw std::runtime_error("invalid hex data");
  }
  profile = updated;
}

}  // namespace editor
