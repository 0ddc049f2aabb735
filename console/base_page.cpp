/*
 * Turns Escape and the exit button into a request to go back, and owns the buttons a page adds. A
 * page does not switch pages itself: navigate queues a message for the parent window.
 */
#include "console/base_page.h"

#include "console/chui/application.h"
#include "console/chui/keys.h"
#include "console/chui/message_dialog.h"
#include "console/messages.h"

namespace kvnd {

base_page::base_page(chui::window* main, std::string caption) : dialog(main, std::move(caption), 0, {}) {}

bool base_page::on_char(int key) {
  if (key == chui::keys::escape) {
    navigate("<back>");
    return true;
  }
  return dialog::on_char(key);
}

bool base_page::on_command(chui::msg_command& command) {
  if (dynamic_cast<chui::msg_bnclick*>(&command) != nullptr && command.id == id_exit) {
    navigate("<back>");
    return true;
  }
  return false;
}

void base_page::navigate(const std::string& page) {
  // Posted, not sent, so the calling handler can finish before the parent acts.
  if (parent() != nullptr) app().post_message(parent(), new msg_navigate(page));
}

chui::button& base_page::add_button(const std::string& caption, int x, int y, unsigned id) {
  buttons_.push_back(std::make_unique<chui::button>(this, caption, x, y, id));
  // The vector holds pointers, so this reference survives later additions.
  return *buttons_.back();
}

void show_failure(const std::string& title, const std::exception& e) { chui::message_dialog::show(title, e.what()); }

}  // namespace kvnd
