#pragma once
// A window holding controls: keyboard navigation among its tab stops,
// accelerators, command messages from its children, and the modal run.

#include <vector>

#include "console/chui/window.h"

namespace chui {

class dialog : public window {
 public:
  dialog(window* parent, std::string caption, unsigned style, rect where)
      : window(parent, std::move(caption), style, where) {}

  // Lays the dialog out (on_init, once), gives the focus to its first tab
  // stop, shows it and runs messages until end_modal (or the quit message);
  // then destroys the window, gives the focus back and returns the result.
  int do_modal();
  void end_modal(int result);
  bool running() const { return running_; }

  // on_init, the first time only.
  void initialize();

  bool handle_message(msg& m) override;

  // Kept centred on the screen, also when the terminal changes its size.
  void set_centred(bool centred) { centred_ = centred; }
  void centre();

  std::vector<window*> tab_stops() const;
  void focus_first();
  void focus_next(bool forward);

 protected:
  // Once, before the dialog is first shown.
  virtual void on_init() {}
  virtual bool on_command(msg_command&) { return false; }
  bool on_char(int key) override;

  // The result of a modal run that ends without end_modal.
  void set_default_result(int result) { result_ = result; }

 private:
  bool select_accelerator(char letter);

  bool running_ = false;
  bool initialized_ = false;
  bool centred_ = false;
  int result_ = 0;
};

}  // namespace chui
