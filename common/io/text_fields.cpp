#include "common/io/text_fields.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace io {

namespace {

[[noreturn]] void bad_number() { throw std::runtime_error("Expected a number in input stream"); }

char unescape(char c) {
  switch (c) {
    case '\\':
    case '"':
    case '\'':
      return c;
    case 'n':
      return '\n';
    default:
      throw std::runtime_error("invalid escape sequence in string literal");
  }
}

}  // namespace

void text_fields::skip_blanks() {
  while (position_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[position_]))) ++position_;
}

std::int64_t text_fields::read_integer(std::int64_t min, std::int64_t max) {
  skip_blanks();
  bool negative = false;
  // The sign is taken by hand because from_chars accepts none for an unsigned type; a second sign
  // therefore fails as a missing number.
  if (position_ < line_.size() && (line_[position_] == '-' || line_[position_] == '+')) {
    negative = line_[position_++] == '-';
  }
  std::uint64_t magnitude = 0;
  const char* first = line_.data() + position_;
  const auto [end, status] = std::from_chars(first, line_.data() + line_.size(), magnitude);
  // A minus sign allows a magnitude one larger: for int32, 2147483648 passes only when negative.
  if (status != std::errc() || magnitude > static_cast<std::uint64_t>(max) + (negative ? 1 : 0)) bad_number();
  position_ += static_cast<std::size_t>(end - first);
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  // Still needed for the uint32 range, where the extra one lets -4294967296 through the check
  // above.
  if (value < min) bad_number();
  return value;
}

std::int32_t text_fields::read_int32() { return static_cast<std::int32_t>(read_integer(INT32_MIN, INT32_MAX)); }

std::uint32_t text_fields::read_uint32() {
  // The cast wraps around, so -1 becomes 4294967295.
  return static_cast<std::uint32_t>(read_integer(-static_cast<std::int64_t>(UINT32_MAX), UINT32_MAX));
}

std::string text_fields::read_quoted() {
  skip_blanks();
  if (position_ >= line_.size() || line_[position_] != '"') throw std::runtime_error("invalid string literal");
  ++position_;
  std::string text;
  while (position_ < line_.size()) {
    const char c = line_[position_++];
    if (c == '"') return text;
    // A backslash that ends the line adds nothing; the loop then stops and the text counts as
    // unterminated.
    if (c != '\\') {
      text += c;
    } else if (position_ < line_.size()) {
      text += unescape(line_[position_++]);
    }
  }
  throw std::runtime_error("invalid string literal");
}

void text_fields::expect(char separator) {
  if (position_ >= line_.size() || line_[position_] != separator) {
    throw std::runtime_error(std::string("Expected '") + separator + "' in input stream");
  }
  ++position_;
}

void text_fields::skip_separator() {
  if (position_ < line_.size()) ++position_;
}

std::string quote_text(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Written as a backslash and the letter n, so the quoted text stays on one line.
    if (c == '\n') {
      quoted += "\\n";
      continue;
    }
    if (c == '"' || c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace io
