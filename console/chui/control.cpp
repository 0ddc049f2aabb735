/*
 * Gives controls their shared handling of selection, repaint on text or focus changes, and two
 * routes to the parent: keys sent at once, commands queued.
 */
#include "console/chui/control.h"

#include "console/chui/application.h"

namespace chui {

bool control::handle_message(msg& m) {
  if (dynamic_cast<msg_select*>(&m) != nullptr) return on_select();
  return window::handle_message(m);
}

bool control::on_select() {
  app().set_focus(this);
  return true;
}

bool control::on_settext() {
  invalidate();
  return true;
}

bool control::on_focus(bool, window*) {
  invalidate();
  return true;
}

bool control::has_focus() const { return app().focus() == this; }

bool control::pass_to_parent(int key) {
  if (parent() == nullptr) return false;
  // The parent's answer becomes the caller's.
  return app().send_message(parent(), new msg_char(key));
}

void control::notify(msg_command* command) {
  if (parent() == nullptr) {
    // With no parent the queue never takes the message over, so it is released here.
    command->release();
    return;
  }
  app().post_message(parent(), command);
}

}  // namespace chui
