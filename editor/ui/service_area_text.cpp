#include "editor/ui/service_area_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace editor {

// The entries follow the order of list_column, which indexes them; column_texts must keep the same
// order.
const std::array<list_column_layout, list_column_count> list_columns{{
    {"Orbital Position", 96},
    {"Polarization", 96},
    {"Frequency", 96},
    {"Bandwidth", 96},
    {"Description", 180},
    {"Frequency Bands", 112},
    {"Optional Settings", 180},
}};

// This is the order of the drop-down list, not of the stored values: 1 is "Horizontal", which
// stands at index 2 here. Convert through polarization_text, not by index.
const std::array<std::string_view, 3> polarization_choices{"None", "Vertical", "Horizontal"};
// Here the index is the stored band value, and band_text relies on that.
const std::array<std::string_view, 4> band_choices{"C-Band", "X-Band", "Ku-Band", "Ka-Band"};

namespace {

constexpr std::size_t options_shown = 255;

// The value rounded to single precision, in fixed notation with the given
// decimals, whatever the process's locale.
std::string single_precision(double value, int decimals) {
  // The longest float in fixed notation with six decimals takes 47 characters, so 64 are enough
  // for the callers here.
  char text[64];
  // The cast to float changes the digits: 14250123456 Hz shows as "14250.123047MHz", because
  // floats of that size lie about 0.001 apart.
  const auto result =
      std::to_chars(std::begin(text), std::end(text), static_cast<float>(value), std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "?";
  return std::string(text, result.ptr);
}

// Where the UTF-8 text may be cut so that it keeps at most max characters.
std::size_t cut_after_characters(std::string_view text, std::size_t max) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    // Cuts at the first byte of the character after the last one allowed, so no UTF-8 sequence is
    // split. With max 2, "a°b" is cut at byte 3, after both bytes of the degree sign.
    if (!continuation && characters++ == max) return i;
  }
  return text.size();
}

}  // namespace

std::string position_text(std::int64_t millionths) {
  // The sign is dropped because the letter carries it; 0 counts as east.
  const double degrees = std::fabs(static_cast<double>(millionths)) / 1000000.0;
  return single_precision(degrees, 1) + "\u00B0" + (millionths >= 0 ? "E" : "W");
}

std::string polarization_text(std::int64_t polarization) {
  if (polarization == 1) return "Horizontal";
  if (polarization == 2) return "Vertical";
  return "None";
}

std::string frequency_text(std::int64_t hz) { return single_precision(static_cast<double>(hz) / 1000000.0, 6) + "MHz"; }

std::string bandwidth_text(std::int64_t hz) {
  return single_precision(static_cast<double>(static_cast<std::uint32_t>(hz)) / 1000.0, 3) + "KHz";
}

std::string band_text(std::int64_t band) {
  if (band >= 1 && band <= 3) return std::string(band_choices[static_cast<std::size_t>(band)]);
  return std::string(band_choices[0]);
}

std::string options_text(std::string_view options) {
  std::string shown;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const char c = options[i];
    if (c == '\r' && i + 1 < options.size() && options[i + 1] == '\n') continue;  // CR LF is one line break
    shown += c == '\r' || c == '\n' ? ' ' : c;
  }
  // Cutting comes after the line breaks are replaced, so a CR LF pair counts as one character.
  shown.resize(cut_after_characters(shown, options_shown));
  return shown;
}

std::array<std::string, list_column_count> column_texts(const service_area_row& row) {
  return {position_text(row.position),
          polarization_text(row.polarization),
          frequency_text(row.frequency),
          bandwidth_text(row.bandwidth),
          row.description,
          band_text(row.freqbands),
          options_text(row.options)};
}

}  // namespace editor
