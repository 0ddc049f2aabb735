#pragma once
// The real terminal through curses: screen mode for the life of the object
// (character-at-a-time input without echo, no newline translation, hidden
// cursor, keypad keys decoded, reads that do not wait, every mouse event
// reported), line pieces drawn with the terminal's line-drawing characters.
// Curses holds at most the largest size below, whatever the terminal says
// (a telnet client may announce 65535 columns); size() is the terminal's
// own, so that the toolkit can ask a larger one to shrink.

#include <string>

#include "console/chui/terminal.h"

namespace chui {

class curses_terminal : public terminal {
 public:
  curses_terminal();
  curses_terminal(const curses_terminal&) = delete;
  curses_terminal& operator=(const curses_terminal&) = delete;
  ~curses_terminal() override;

  // Leaves screen mode: the terminal as it was before. Safe to repeat.
  static void restore();

  // A bordered window in the middle of the screen with "Fatal Exception"
  // and the message; returns after one key.
  void show_fatal(const std::string& message);

  static constexpr point largest_size{1000, 400};

  point size() const override;
  point largest() const override { return largest_size; }
  void put(int x, int y, int ch, unsigned attributes) override;
  void clear() override;
  void flush() override;
  void set_cursor(std::optional<point> at) override;
  void redraw() override;
  std::optional<input> read() override;
  int input_descriptor() const override;

 private:
  // Curses takes the terminal's size, kept within the largest.
  void follow_resize();

  std::optional<point> cursor_;
  point size_;
};

}  // namespace chui
