#pragma once
// The number at the start of a text, read the same way whatever the
// process's locale: leading white space, an optional sign, then a decimal
// number with optional fraction and exponent.

#include <cstddef>
#include <optional>
#include <string_view>

namespace editor {

struct number_prefix {
  double value;
  std::size_t end;  // where the number's text ends
};

// Nothing when the text does not begin with a number.
std::optional<number_prefix> leading_number(std::string_view text);

// The leading number, or 0 when there is none.
double number_or_zero(std::string_view text);

}  // namespace editor
