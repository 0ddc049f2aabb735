/*
 * Writes and reads dialog numbers through to_chars and from_chars style conversions instead of the
 * locale-dependent C functions. The leading readers accept trailing text and fall back to 0, while
 * the whole readers return nothing unless the entire trimmed text is a number.
 */
#include "editor/forms/form_numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "editor/document/leading_number.h"

namespace editor {

namespace {

template <class T>
std::string chars(T value, std::chars_format format, int precision) {
  // Large enough for the 309 integer digits of the biggest double in fixed form plus sign, point
  // and some 80 decimals; a longer result gives "?".
  char text[400];
  const auto result = std::to_chars(std::begin(text), std::end(text), value, format, precision);
  if (result.ec != std::errc()) return "?";
  return std::string(text, result.ptr);
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string fixed_text(double value, int decimals) { return chars(value, std::chars_format::fixed, decimals); }

std::string single_fixed_text(double value, int decimals) {
  return chars(static_cast<float>(value), std::chars_format::fixed, decimals);
}

std::string general_text(double value, int digits) { return chars(value, std::chars_format::general, digits); }

std::int32_t leading_integer(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && blank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    // Below 2^48 the next step of times ten plus a digit fits 64 bits, and the low 32 bits never
    // depend on the dropped ones; "4294967297" gives 1.
    value &= 0xFFFFFFFFFFFFull;  // keeps the low bits without overflowing
  }
  const auto low = static_cast<std::uint32_t>(negative ? 0 - value : value);
  return static_cast<std::int32_t>(low);
}

double leading_real(std::string_view text) { return number_or_zero(text); }

std::int64_t truncate64(double value) {
  if (std::isnan(value)) return 0;
  // The constant rounds to 2^63 as a double, the first value that does not fit, so the cast below
  // is never out of range.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> whole_integer(std::string_view text) {
  text = trimmed(text);
  // from_chars takes a minus sign but rejects a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> whole_real(std::string_view text) {
  text = trimmed(text);
  const auto number = leading_number(text);
  if (!number || number->end != text.size() || !std::isfinite(number->value)) return std::nullopt;
  return number->value;
}

}  // namespace editor
