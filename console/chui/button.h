#pragma once
// A push button "<caption>": Enter, space, a click or its accelerator post
// msg_bnclick with its id to the parent.

#include "console/chui/control.h"

namespace chui {

class button : public control {
 public:
  // At (x, y), as wide as its caption plus the two brackets.
  button(window* parent, std::string caption, int x, int y, unsigned id, unsigned style = 0);

 protected:
  bool on_paint(draw_context& dc) override;
  bool on_char(int key) override;
  bool on_mouse(bool pressed, int x, int y) override;
  bool on_select() override;

 private:
  bool pressed_ = false;
};

}  // namespace chui
