#pragma once
// The service area's optional settings text as its dialog reads and makes
// it: the antenna controller type, the three multi-band LNB flags (voltage,
// tone, polarization) and, for the VEXA controller, handoff extensions of
// its own.

#include <array>
#include <string>
#include <string_view>

namespace editor {

enum class acu_type { none = 0, vexa = 1, seatel = 2, orbit = 3 };

// The LNB flag bits.
constexpr unsigned lnb_co_polarization = 1;  // bit 0: "Co-Pol", else "X-Pol"
constexpr unsigned lnb_18_volts = 2;         // bit 1: "18V" ("17V" on an Orbit), else "13V"
constexpr unsigned lnb_tone_on = 4;          // bit 2: "On", else "Off"

struct optional_settings {
  acu_type type = acu_type::none;
  unsigned flags = 0;
  std::string extensions;  // VEXA: every line that is not one of the LNB items

  friend bool operator==(const optional_settings&, const optional_settings&) = default;
};

// "None", "VEXA", "Seatel ", "Orbit AL-7103".
std::string_view acu_type_text(acu_type type);

// What an existing text holds: "lnbv=" makes it an Orbit, "rfselect=c004" a
// Seatel, "xPol" a VEXA; anything else none.
optional_settings read_optional_settings(std::string_view options);

// The item the type and flags give: the three VEXA lines, "rfselect=c004"
// and the flags, or one of the eight "lnbv=" items; empty for none.
std::string generated_item(acu_type type, unsigned flags);

// Checks the extensions line by line up to the first empty line. Fails with
// "line N: missing '=' in VEXA extension" or "line N: invalid parameter name
// in VEXA extension".
void check_vexa_extensions(std::string_view extensions);

// The text OK stores. VEXA: the checked extensions after the generated
// lines; Seatel and Orbit: the existing text's other ";" items, then the
// generated item; none: empty.
std::string optional_settings_result(const optional_settings& settings, std::string_view existing);

}  // namespace editor
