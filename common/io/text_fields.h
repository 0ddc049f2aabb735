#pragma once
// The fields of one line of the service area table text: decimal integers,
// separators and quoted texts with backslash escapes. The editor writes this
// text and both the editor and the daemon read it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace io {

class text_fields {
 public:
  explicit text_fields(std::string_view line) : line_(line) {}

  // Leading white space, an optional sign, decimal digits. A number outside
  // the type's range, or no digits, fails with "Expected a number in input
  // stream". The unsigned form takes a negative number modulo 2^32, as the
  // editor writes large values in their signed form.
  std::int32_t read_int32();
  std::uint32_t read_uint32();

  // Optional white space, then a double-quoted text: backslash before a
  // backslash, a double quote, a single quote or n stands for that character
  // or a line feed. Fails with "invalid string literal" when the opening quote
  // is missing or the line ends first, and with "invalid escape sequence in
  // string literal" for any other escaped character.
  std::string read_quoted();

  // Fails with "Expected '<separator>' in input stream" unless it comes next.
  void expect(char separator);
  // Moves past the next character, whatever it is.
  void skip_separator();

 private:
  std::int64_t read_integer(std::int64_t min, std::int64_t max);
  void skip_blanks();

  std::string_view line_;
  std::size_t position_ = 0;
};

// The quoted form read_quoted() reads back.
std::string quote_text(std::string_view text);

}  // namespace io
