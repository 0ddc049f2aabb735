/*
 * Draws a one-row push button and turns its keys, mouse releases and accelerator into a
 * msg_bnclick queued for the parent.
 */
#include "console/chui/button.h"

#include "console/chui/application.h"
#include "console/chui/keys.h"

namespace chui {

// A caption_width of 4 gives a box 6 wide: brackets at columns 0 and 5, text from column 1.
button::button(window* parent, std::string caption, int x, int y, unsigned id, unsigned style)
    : control(parent, caption, style | style_visible | style_tab_stop, rect_at(x, y, caption_width(caption) + 2, 1),
              id) {}

bool button::on_paint(draw_context& dc) {
  const unsigned focus = has_focus() ? attr_bold : attr_none;
  dc.put_char(0, 0, '<', focus);
  dc.put_string(1, 0, text(), focus | (pressed_ ? attr_reverse : attr_none));
  dc.put_char(client_area().width() - 1, 0, '>', focus);
  return true;
}

bool button::on_char(int key) {
  if (key == keys::enter || key == keys::carriage_return || key == keys::space) {
    notify(new msg_bnclick(id()));
    return true;
  }
  return pass_to_parent(key);
}

bool button::on_mouse(bool pressed, int x, int y) {
  if (pressed) {
    app().set_focus(this);
    app().set_capture(this);
    pressed_ = true;
  } else {
    // Capture is dropped only if still held here, so one that another window has taken since
    // stays.
    if (app().capture() == this) app().set_capture(nullptr);
    pressed_ = false;
    // A release outside the box ends the press without a click.
    if (client_area().contains({x, y})) notify(new msg_bnclick(id()));
  }
  invalidate();
  return true;
}

bool button::on_select() {
  // Queued, so the parent handles the click after the focus has moved.
  notify(new msg_bnclick(id()));
  app().set_focus(this);
  return true;
}

}  // namespace chui
