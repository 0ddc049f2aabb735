/*
 * Turns typed texts into the integers stored for a service area. Numbers go through leading_number
 * and are scaled to whole units, while names become their index in a fixed list.
 */
#include "editor/document/service_area_fields.h"

#include <cctype>
#include <cmath>
#include <span>
#include <stdexcept>

#include "editor/document/leading_number.h"

namespace editor {

namespace {

[[noreturn]] void invalid_format() { throw std::runtime_error("invalid format"); }

// Ignores case but not length, so surrounding spaces prevent a match.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The index is the stored value, so reordering a list would change the meaning of existing
// documents.
std::int64_t index_of(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_letters(text, names[i])) return static_cast<std::int64_t>(i);
  }
  invalid_format();
}

// value × scale rounded half up by adding 0.5 and truncating.
std::int64_t scaled(double value, double scale) {
  const double result = std::trunc(value * scale + 0.5);
  // Written as a negated test so that NaN, which fails every comparison, is refused too. The limit
  // lies just under the 64-bit maximum, keeping the cast defined.
  if (!(std::fabs(result) < 9.2e18)) invalid_format();
  return static_cast<std::int64_t>(result);
}

}  // namespace

std::int64_t parse_position(std::string_view text) {
  const auto number = leading_number(text);
  const std::size_t after = number ? number->end : 0;
  // Starting after the number keeps an exponent from passing as east: "1e2 W" is read as 100 and
  // then W, giving -100000000. A text with a letter but no number gives 0.
  const std::size_t letter = text.find_first_of("EeWw", after);
  if (letter == std::string_view::npos) throw std::runtime_error("must specifify east or west");
  const std::int64_t magnitude = scaled(number ? number->value : 0.0, 1000000.0);
  return text[letter] == 'W' || text[letter] == 'w' ? -magnitude : magnitude;
}

std::int64_t parse_polarization(std::string_view text) {
  static constexpr std::string_view names[] = {"None", "Horizontal", "Vertical"};
  return index_of(text, names);
}

std::int64_t parse_frequency(std::string_view text) { return scaled(number_or_zero(text), 1000000.0); }

std::int64_t parse_bandwidth(std::string_view text) { return scaled(number_or_zero(text), 1000.0); }

std::int64_t parse_frequency_band(std::string_view text) {
  static constexpr std::string_view names[] = {"C-Band", "X-Band", "Ku-Band", "Ka-Band"};
  return index_of(text, names);
}

}  // namespace editor
