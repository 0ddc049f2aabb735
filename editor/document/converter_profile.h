#pragma once
// The frequency converter profile of a service area, stored as a packed
// 61-byte little-endian record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace editor {

struct converter_side {
  std::uint32_t flags = 0;  // bit 0: spectral inversion
  std::uint32_t bandwidth = 500000000;
  std::int64_t if_reference = 1200000000;  // also tells the converter type: L-band, 70 MHz, 140 MHz or custom
  std::int64_t rf_reference = 0;
  std::uint32_t enabled = 0;  // 0 or 1

  friend bool operator==(const converter_side&, const converter_side&) = default;
};

struct converter_profile {
  std::int16_t tdm_reference_power = -2000;  // hundredths of a dBm
  std::uint8_t tdm_reference_power_enabled = 0;
  converter_side up{.rf_reference = 14250000000};
  std::uint16_t reserved = 0;
  converter_side down{.rf_reference = 11950000000};

  friend bool operator==(const converter_profile&, const converter_profile&) = default;
};

constexpr std::size_t converter_record_size = 61;

std::array<std::uint8_t, converter_record_size> encode_converter(const converter_profile& profile);
// The stored bytes over the defaults: a shorter record keeps the defaults
// after its end, bytes past the record are ignored.
converter_profile decode_converter(std::span<const std::uint8_t> stored);

}  // namespace editor
