#pragma once
// Static text at column 0, or centred with the variant bit. Captions may
// carry an accelerator that gives the focus to the next tab stop; a literal
// label shows its text as it is (data from outside).

#include "console/chui/control.h"

namespace chui {

class label : public control {
 public:
  label(window* parent, std::string text, rect where, unsigned style = 0, bool literal = false)
      : control(parent, std::move(text), (style | style_visible) & ~style_tab_stop, where, 0), literal_(literal) {}

  // Repaints only when the text changes.
  void set_label(const std::string& text) {
    if (text != this->text()) set_text(text);
  }

 protected:
  bool on_paint(draw_context& dc) override;
  bool on_char(int key) override { return pass_to_parent(key); }

 private:
  bool literal_;
};

}  // namespace chui
