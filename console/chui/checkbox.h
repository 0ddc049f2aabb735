#pragma once
// A check box "[*] caption", or a radio box "(*) caption" with the variant
// bit. Space, a click or its accelerator toggle it (a box of the no-clear
// variant stays set) and post msg_bnclick with its id to the parent.

#include "console/chui/control.h"

namespace chui {

class checkbox : public control {
 public:
  checkbox(window* parent, std::string caption, int x, int y, unsigned id, unsigned style = 0);

  bool checked() const { return checked_; }
  void set_checked(bool on);

 protected:
  bool on_paint(draw_context& dc) override;
  bool on_char(int key) override;
  bool on_mouse(bool pressed, int x, int y) override;
  bool on_select() override;

 private:
  void toggle();

  bool checked_ = false;
};

}  // namespace chui
