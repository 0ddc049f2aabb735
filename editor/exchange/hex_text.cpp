/*
 * Converts bytes to hexadecimal text and back, high digit first. The reader accepts nothing but
 * digit pairs, so blanks or separators are errors too.
 */
#include "editor/exchange/hex_text.h"

#include <stdexcept>

namespace editor {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw std::runtime_error("invalid hex data");
}

}  // namespace

std::string to_hex_text(std::span<const std::uint8_t> data) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * data.size());
  for (const std::uint8_t byte : data) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

std::vector<std::uint8_t> from_hex_text(std::string_view text) {
  // Checked first so that text[i + 1] below stays within the text.
  if (text.size() % 2 != 0) throw std::runtime_error("invalid hex data");
  std::vector<std::uint8_t> data;
  data.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // "4f" gives 4 << 4 | 15 = 79.
    data.push_back(static_cast<std::uint8_t>(digit_value(text[i]) << 4 | digit_value(text[i + 1])));
  }
  return data;
}

}  // namespace editor
