#pragma once
// Numbers in the dialogs' texts, written and read the same way whatever the
// process's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// printf's "%.Nf".
std::string fixed_text(double value, int decimals);
// printf's "%.Nf" of the value rounded to single precision first.
std::string single_fixed_text(double value, int decimals);
// printf's "%.Ng": N significant digits in the shortest general form.
std::string general_text(double value, int digits);

// As atoi reads: blanks, a sign, digits; 0 without any. Values beyond 32
// bits keep their low 32 bits.
std::int32_t leading_integer(std::string_view text);
// As atof reads; 0 when the text does not begin with a number.
double leading_real(std::string_view text);
// The value truncated toward zero into 64 bits (out of range: the nearest
// end; not a number: 0).
std::int64_t truncate64(double value);

// The whole text (blanks around it aside) as a number, or none.
std::optional<std::int64_t> whole_integer(std::string_view text);
std::optional<double> whole_real(std::string_view text);

}  // namespace editor
