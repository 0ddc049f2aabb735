#include "console/chui/draw_context.h"

#include <algorithm>
#include <cctype>

namespace chui {

void draw_context::put_char(int x, int y, int ch, unsigned attributes) {
  const point at{origin_.x + x, origin_.y + y};
  if (!contains(clip_, at)) return;
  term_.put(at.x, at.y, ch, attributes);
  drew_ = true;
}

int draw_context::put_string(int x, int y, std::string_view text, unsigned attributes) {
  int column = x;
  // "A && &B" draws "A & B" with B underlined and returns 5.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    unsigned a = attributes;
    if (c == '&' && i + 1 < text.size()) {
      c = text[++i];
      if (c != '&') a |= attr_underline;
    }
    put_text(column++, y, std::string_view(&c, 1), a);
  }
  // Clipped cells count too, so callers can go on from the returned width.
  return column - x;
}

int draw_context::put_text(int x, int y, std::string_view text, unsigned attributes) {
  int column = x;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes never reach the terminal from here, so outside data cannot send escape
    // sequences. A two-byte UTF-8 character shows as two question marks.
    put_char(column++, y, u >= 32 && u < 127 ? u : '?', attributes);
  }
  return column - x;
}

void draw_context::put_repeated(int x, int y, std::string_view text, int n, unsigned attributes) {
  for (int i = 0; i < n; ++i) x += put_text(x, y, text, attributes);
}

void draw_context::hline(int x, int y, int length, unsigned attributes) {
  for (int i = 0; i < length; ++i) put_char(x + i, y, glyph_hline, attributes);
}

void draw_context::vline(int x, int y, int length, unsigned attributes) {
  for (int i = 0; i < length; ++i) put_char(x, y + i, glyph_vline, attributes);
}

void draw_context::border(const rect& r, unsigned sides, unsigned attributes) {
  const bool top = sides & 1, left = sides & 2, right = sides & 4, bottom = sides & 8;
  // right and bottom lie one past the rectangle, so the last cells are one less.
  const int last_x = r.right - 1, last_y = r.bottom - 1;
  if (top) hline(r.left, r.top, r.width(), attributes);
  if (bottom) hline(r.left, last_y, r.width(), attributes);
  if (left) vline(r.left, r.top, r.height(), attributes);
  if (right) vline(last_x, r.top, r.height(), attributes);
  // Corners come after the lines because they overwrite the line ends.
  if (top && left) put_char(r.left, r.top, glyph_ulcorner, attributes);
  if (top && right) put_char(last_x, r.top, glyph_urcorner, attributes);
  if (bottom && left) put_char(r.left, last_y, glyph_llcorner, attributes);
  if (bottom && right) put_char(last_x, last_y, glyph_lrcorner, attributes);
}

void draw_context::fill(const rect& r, unsigned attributes) {
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) put_char(x, y, ' ', attributes);
  }
}

int caption_width(std::string_view caption) {
  int width = 0;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    ++width;
  }
  return width;
}

char accelerator(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    // The pair is skipped whole, so its second "&" does not mark the next letter: "A&&b &c" yields
    // 'c'.
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

std::vector<std::string> wrap_text(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string rest = text;
  // At least one character per line, or the loop would never shorten the rest.
  const auto room = static_cast<std::size_t>(std::max(width, 1));
  while (rest.size() > room) {
    // The search includes the position just past a full line, so "hello world" at width 5 splits
    // into "hello" and "world". A word with no blank to cut at is split hard: "abcdefgh" at width
    // 3 gives "abc", "def", "gh".
    std::size_t cut = rest.rfind(' ', room);
    if (cut == std::string::npos || cut == 0) cut = room;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
  }
  lines.push_back(rest);
  return lines;
}

}  // namespace chui
