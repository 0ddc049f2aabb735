#pragma once
// What the toolkit needs of a character terminal: a grid of cells to write,
// a cursor, and keyboard and mouse input read without waiting. The curses
// terminal is the real one; tests use a terminal in memory.

#include <limits>
#include <optional>

#include "console/chui/rect.h"

namespace chui {

// Cell attributes.
enum attribute : unsigned {
  attr_none = 0,
  attr_bold = 1,
  attr_reverse = 2,
  attr_underline = 4,
  attr_standout = 8,
};

// Glyphs beyond the printable characters: the pieces of lines and boxes.
enum glyph : int {
  glyph_hline = 0x100,
  glyph_vline,
  glyph_ulcorner,
  glyph_urcorner,
  glyph_llcorner,
  glyph_lrcorner,
  glyph_ltee,  // ├
  glyph_rtee,  // ┤
  glyph_ttee,  // ┬
  glyph_btee,  // ┴
  glyph_plus,  // ┼
};

struct input {
  enum kind_t { key, mouse, resize } kind = key;
  int code = 0;          // the key code for key
  bool pressed = false;  // mouse: button 1 pressed (else released)
  point at;              // mouse: screen position
};

class terminal {
 public:
  virtual ~terminal() = default;

  virtual point size() const = 0;
  // The largest size it can show: a larger terminal is asked to shrink.
  virtual point largest() const { return {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}; }
  // ch: a character (32 to 126) or a glyph.
  virtual void put(int x, int y, int ch, unsigned attributes) = 0;
  virtual void clear() = 0;
  // Brings the screen up to date.
  virtual void flush() = 0;
  // Shown at the point, or hidden.
  virtual void set_cursor(std::optional<point> at) = 0;
  // Repaints the whole screen from what was drawn.
  virtual void redraw() = 0;
  // The next key or mouse event, without waiting.
  virtual std::optional<input> read() = 0;
  // A descriptor that becomes readable when input arrives, or -1.
  virtual int input_descriptor() const = 0;
};

}  // namespace chui
