/*
 * Reads a number from the start of a text and reports where it stopped, so a caller can go on with
 * the rest.
 */
#include "editor/document/leading_number.h"

#include <cctype>
#include <charconv>

namespace editor {

std::optional<number_prefix> leading_number(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  // from_chars takes a minus sign but not a plus sign.
  if (start < text.size() && text[start] == '+') {
    ++start;
    // Without this, "+-5" would be read as -5 once the plus is skipped.
    if (start < text.size() && text[start] == '-') return std::nullopt;
  }
  double value = 0;
  const char* first = text.data() + start;
  const auto [end, status] = std::from_chars(first, text.data() + text.size(), value);
  // A number too large for a double, such as "1e999", also counts as none.
  if (status != std::errc()) return std::nullopt;
  // end counts from the start of text, skipped characters included: "  +12.5 E" gives 12.5 and 7.
  return number_prefix{value, static_cast<std::size_t>(end - text.data())};
}

double number_or_zero(std::string_view text) {
  const auto number = leading_number(text);
  return number ? number->value : 0.0;
}

}  // namespace editor
