/*
 * Translates a converter block between stored hertz values and the texts and choices of its
 * dialog. The type is not stored: it is derived from the IF reference, and only the three exact
 * constants are recognised. The centre is likewise computed from the RF reference, and the two
 * functions for it are inverses as long as the IF reference and the inversion flag stay the same
 * between the calls.
 */
#include "editor/forms/converter_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "editor/forms/form_numbers.h"

namespace editor {

namespace {

constexpr std::int64_t l_band_if = 1200000000;
constexpr std::int64_t if_70 = 70000000;
constexpr std::int64_t if_140 = 140000000;

struct unit_step {
  int most_digits;
  double divisor;
  const char* suffix;
};

// Ordered by digit count because the first step that fits is taken; 1234567 has 7 digits, passes
// over KHz and becomes "1.235MHz".
constexpr unit_step steps[] = {{6, 1e3, "KHz"}, {9, 1e6, "MHz"}, {12, 1e9, "GHz"}, {15, 1e12, "THz"}};

int digits_of(std::int64_t value) {
  if (value <= 0) return 0;
  int digits = 0;
  for (; value > 0; value /= 10) ++digits;
  return digits;
}

}  // namespace

std::string converter_frequency_text(std::int64_t hz) {
  const int digits = digits_of(hz);
  if (digits >= 4) {
    for (const unit_step& step : steps) {
      if (digits <= step.most_digits) {
        return single_fixed_text(static_cast<float>(static_cast<double>(hz) / step.divisor), 3) + step.suffix;
      }
    }
  }
  return std::to_string(hz) + "Hz";
}

std::int64_t read_converter_frequency(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  double factor = 1;
  if (lower.find("khz") != std::string::npos) {
    factor = 1e3;
  } else if (lower.find("mhz") != std::string::npos) {
    factor = 1e6;
  } else if (lower.find("ghz") != std::string::npos) {
    factor = 1e9;
  } else if (lower.find("thz") != std::string::npos) {
    factor = 1e12;
  }
  // The unit is searched for anywhere in the text, while the number comes from its start; "1.2GHz"
  // gives 1.2 × 10^9 = 1200000000, and without a known unit the number counts as hertz.
  return truncate64(leading_real(text) * factor);
}

std::string_view converter_type_text(converter_type type) {
  switch (type) {
    case converter_type::l_band:
      return "L-Band";
    case converter_type::if_70mhz:
      return "70Mhz";
    case converter_type::if_140mhz:
      return "140MHz";
    case converter_type::custom:
      break;
  }
  return "Custom";
}

converter_type converter_type_of(std::int64_t if_reference) {
  switch (if_reference) {
    case l_band_if:
      return converter_type::l_band;
    case if_70:
      return converter_type::if_70mhz;
    case if_140:
      return converter_type::if_140mhz;
    default:
      return converter_type::custom;
  }
}

std::int64_t if_reference_of(converter_type type) {
  switch (type) {
    case converter_type::if_70mhz:
      return if_70;
    case converter_type::if_140mhz:
      return if_140;
    // Custom also lands here and gets 1.2 GHz, so the reference of a custom block cannot be
    // recovered from its type.
    default:
      return l_band_if;
  }
}

std::string_view centre_label(converter_type type) {
  switch (type) {
    case converter_type::l_band:
      return "Local Oscillator";
    case converter_type::if_70mhz:
    case converter_type::if_140mhz:
      return "Transponder Center";
    case converter_type::custom:
      break;
  }
  return {};
}

std::int64_t centre_of(const converter_side& side) {
  if (side.if_reference != l_band_if) return side.rf_reference;
  return (side.flags & inversion_flag) != 0 ? side.rf_reference + l_band_if : side.rf_reference - l_band_if;
}

// Set the IF reference and the flags of the side before calling this. For L-band without inversion
// a centre of 12.8 GHz gives 14.0 GHz, and centre_of leads back to 12.8 GHz.
std::int64_t rf_reference_for(const converter_side& side, std::int64_t centre) {
  if (side.if_reference != l_band_if) return centre;
  return (side.flags & inversion_flag) != 0 ? centre - l_band_if : centre + l_band_if;
}

std::string tdm_power_text(std::int16_t hundredths) { return fixed_text(hundredths / 100.0, 2) + "dBm"; }

std::int16_t read_tdm_power(std::string_view text) {
  // The step through the unsigned type keeps the low 16 bits, which preserves the sign: "-12.5dBm"
  // becomes -1250.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncate64(leading_real(text) * 100)));
}

}  // namespace editor
