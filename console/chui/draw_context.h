#pragma once
// Drawing for one window's repaint: coordinates relative to the window's
// origin, output outside the clip region (the window's visible area, in
// screen coordinates) dropped.

#include <string>
#include <string_view>
#include <vector>

#include "console/chui/rect.h"
#include "console/chui/terminal.h"

namespace chui {

class draw_context {
 public:
  draw_context(terminal& term, point origin, region clip) : term_(term), origin_(origin), clip_(std::move(clip)) {}

  void put_char(int x, int y, int ch, unsigned attributes = attr_none);
  // A caption: "&x" draws x underlined (its accelerator), "&&" or a final
  // "&" draws "&". Returns the number of cells drawn.
  int put_string(int x, int y, std::string_view text, unsigned attributes = attr_none);
  // Text as it is, without accelerators (data from outside: event texts,
  // descriptions). Characters outside 32 to 126 show as "?".
  int put_text(int x, int y, std::string_view text, unsigned attributes = attr_none);
  // n copies of the characters of text, one after the other.
  void put_repeated(int x, int y, std::string_view text, int n, unsigned attributes = attr_none);
  void hline(int x, int y, int length, unsigned attributes = attr_none);
  void vline(int x, int y, int length, unsigned attributes = attr_none);
  // Borders of r on the sides selected (style bits 1 top, 2 left, 4 right,
  // 8 bottom), corners where two drawn sides meet.
  void border(const rect& r, unsigned sides, unsigned attributes = attr_none);
  // Blanks over r.
  void fill(const rect& r, unsigned attributes = attr_none);

  // Whether anything was drawn.
  bool drew() const { return drew_; }

 private:
  terminal& term_;
  point origin_;
  region clip_;
  bool drew_ = false;
};

// A caption's length on screen ("&" markers not counted).
int caption_width(std::string_view caption);
// The caption's accelerator letter (lower case), or 0.
char accelerator(std::string_view caption);
// The text cut into lines of at most width characters, at blanks where it can.
std::vector<std::string> wrap_text(const std::string& text, int width);

}  // namespace chui
