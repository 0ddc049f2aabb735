#pragma once
// How the service area list shows a service area: one text per column.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/document/tarv_document.h"

namespace editor {

enum list_column : int {
  position_column,
  polarization_column,
  frequency_column,
  bandwidth_column,
  description_column,
  band_column,
  options_column,
  list_column_count
};

struct list_column_layout {
  const char* title;
  int width;  // pixels
};

extern const std::array<list_column_layout, list_column_count> list_columns;

// Degrees with one decimal, a degree sign and "E" or "W": "45.5°W" (UTF-8).
std::string position_text(std::int64_t millionths);
// 1 "Horizontal", 2 "Vertical", anything else "None".
std::string polarization_text(std::int64_t polarization);
// MHz with six decimals: "14250.000000MHz".
std::string frequency_text(std::int64_t hz);
// kHz with three decimals of the unsigned 32-bit value: "500.000KHz".
std::string bandwidth_text(std::int64_t hz);
// 1 "X-Band", 2 "Ku-Band", 3 "Ka-Band", anything else "C-Band".
std::string band_text(std::int64_t band);
// The options on one line: every line break a space, at most 255 characters.
std::string options_text(std::string_view options);

std::array<std::string, list_column_count> column_texts(const service_area_row& row);

// The entries of the drop-down lists that edit the polarization and band.
extern const std::array<std::string_view, 3> polarization_choices;
extern const std::array<std::string_view, 4> band_choices;

}  // namespace editor
