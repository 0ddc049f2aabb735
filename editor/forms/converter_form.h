#pragma once
// The frequency converter profile as its dialog shows and takes it: the
// frequency texts, the converter types that the IF reference encodes, the
// centre of a block (local oscillator or transponder centre) and the TDM
// reference power.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/document/converter_profile.h"

namespace editor {

// "%dHz" below 4 and above 15 digits (zero and negative values count as
// too few), else "%.3fKHz", "%.3fMHz", "%.3fGHz" or "%.3fTHz" of the value
// in single precision.
std::string converter_frequency_text(std::int64_t hz);
// A number, times 10^3, 10^6, 10^9 or 10^12 when the text holds "khz",
// "mhz", "ghz" or "thz" in any case, truncated; 0 when it is no number.
std::int64_t read_converter_frequency(std::string_view text);

enum class converter_type { l_band, if_70mhz, if_140mhz, custom };

constexpr std::array<converter_type, 4> converter_types{converter_type::l_band, converter_type::if_70mhz,
                                                        converter_type::if_140mhz, converter_type::custom};

// "L-Band", "70Mhz", "140MHz", "Custom".
std::string_view converter_type_text(converter_type type);
converter_type converter_type_of(std::int64_t if_reference);
// The IF reference of a type other than custom.
std::int64_t if_reference_of(converter_type type);
// "Local Oscillator" for L-band, "Transponder Center" for 70 and 140 MHz,
// empty for custom (no centre is shown).
std::string_view centre_label(converter_type type);

// With an IF reference of exactly 1.2 GHz the RF reference + 1.2 GHz when
// the block inverts, − 1.2 GHz when not; else the RF reference.
std::int64_t centre_of(const converter_side& side);
// The RF reference that gives the centre by that rule.
std::int64_t rf_reference_for(const converter_side& side, std::int64_t centre);

constexpr std::uint32_t inversion_flag = 1;  // bit 0 of a block's flags

// Hundredths of a dBm as "%.2fdBm".
std::string tdm_power_text(std::int16_t hundredths);
// atof × 100, truncated to 16 bits.
std::int16_t read_tdm_power(std::string_view text);

}  // namespace editor
