#pragma once
// A one-line edit field "[text]", or "[****]" for the password variant. The
// text is the window's text; msg_txtchanged with its id goes to the parent
// after every change. Focus selects the whole text and shows the caret.

#include <cstddef>

#include "console/chui/control.h"

namespace chui {

class edit : public control {
 public:
  edit(window* parent, int x, int y, int width, unsigned id, unsigned style = 0, std::size_t limit = 255);

  // Replaces the text, the caret at its end.
  void set_value(const std::string& text);
  std::size_t caret() const { return caret_; }

 protected:
  bool on_paint(draw_context& dc) override;
  bool on_char(int key) override;
  bool on_focus(bool gained, window* other) override;
  bool on_mouse(bool pressed, int x, int y) override;

 private:
  bool has_selection() const { return selection_start_ != caret_; }
  void erase_selection();
  void changed();
  void scroll_to_caret();
  void place_cursor();
  int field_width() const { return std::max(0, client_area().width() - 2); }

  std::size_t limit_;
  std::size_t caret_ = 0;
  std::size_t selection_start_ = 0;  // the selection runs from here to the caret
  std::size_t scroll_ = 0;           // first character shown
};

}  // namespace chui
