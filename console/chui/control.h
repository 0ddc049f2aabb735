#pragma once
// Base of the controls: a window with a command id that can be selected by
// its accelerator, and that hands the keys it does not use to its parent.

#include "console/chui/window.h"

namespace chui {

class control : public window {
 public:
  control(window* parent, std::string caption, unsigned style, rect where, unsigned id)
      : window(parent, std::move(caption), style, where), id_(id) {}

  unsigned id() const { return id_; }
  bool handle_message(msg& m) override;

 protected:
  // The control's accelerator was pressed; the default takes the focus.
  virtual bool on_select();
  bool on_settext() override;
  bool on_focus(bool gained, window* other) override;

  bool has_focus() const;
  // The key as a msg_char to the parent, at once.
  bool pass_to_parent(int key);
  // A command message to the parent, through the queue.
  void notify(msg_command* command);

 private:
  unsigned id_;
};

}  // namespace chui
