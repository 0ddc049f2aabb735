/*
 * Draws a check or radio box and leads space, a click and the accelerator through toggle, which
 * updates the mark and queues msg_bnclick.
 */
#include "console/chui/checkbox.h"

#include "console/chui/application.h"
#include "console/chui/keys.h"

namespace chui {

checkbox::checkbox(window* parent, std::string caption, int x, int y, unsigned id, unsigned style)
    : control(parent, caption, style | style_visible | style_tab_stop, rect_at(x, y, caption_width(caption) + 4, 1),
              id) {}

// Posts nothing, so a msg_bnclick handler can set boxes without causing further clicks.
void checkbox::set_checked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  invalidate();
}

void checkbox::toggle() {
  // A set box with style_variant2 stays set, yet the click is still posted: the message does not
  // prove a change, checked() tells the state.
  if (!(checked_ && has_style(style_variant2))) set_checked(!checked_);
  notify(new msg_bnclick(id()));
}

bool checkbox::on_paint(draw_context& dc) {
  const unsigned focus = has_focus() ? attr_bold : attr_none;
  const bool radio = has_style(style_variant);
  dc.put_char(0, 0, radio ? '(' : '[', focus);
  dc.put_char(1, 0, checked_ ? '*' : ' ', focus);
  dc.put_char(2, 0, radio ? ')' : ']', focus);
  // Column 3 stays blank, hence the 4 columns added to the caption's width.
  dc.put_string(4, 0, text(), focus);
  return true;
}

bool checkbox::on_char(int key) {
  if (key == keys::space) {
    toggle();
    return true;
  }
  return pass_to_parent(key);
}

bool checkbox::on_mouse(bool pressed, int x, int y) {
  if (pressed) {
    app().set_focus(this);
  } else if (client_area().contains({x, y})) {
    toggle();
  }
  return true;
}

bool checkbox::on_select() {
  app().set_focus(this);
  toggle();
  return true;
}

}  // namespace chui
