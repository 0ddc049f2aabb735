/*
 * Runs a window as a modal dialog on a nested message loop and gives it keyboard navigation.
 * do_modal prepares and shows the dialog, then dispatches messages until end_modal clears running_
 * or the quit message arrives. The order of the children sets both the tab order and which
 * accelerator matches first.
 */
#include "console/chui/dialog.h"

#include <algorithm>
#include <cctype>

#include "console/chui/application.h"
#include "console/chui/keys.h"

namespace chui {

void dialog::initialize() {
  if (initialized_) return;
  // Set before on_init, so a nested call returns at once and on_init runs only once.
  initialized_ = true;
  on_init();
}

void dialog::centre() {
  const point size = app().layout_size();
  const rect r = window_rect();
  const bool shown = is_visible();
  if (shown) hide();
  // A dialog 30 wide on 80 columns starts at x = 25; one wider than the screen starts at 0, not at
  // a negative column.
  move_window(
      rect_at(std::max(0, (size.x - r.width()) / 2), std::max(0, (size.y - r.height()) / 2), r.width(), r.height()));
  if (shown) show();
}

int dialog::do_modal() {
  application& a = app();
  window* previous = a.focus();
  // Cleans up on every way out, exceptions included. The earlier focus window may have been
  // destroyed during the loop, hence the is_live test.
  struct restore {
    dialog& d;
    application& a;
    window* previous;
    ~restore() {
      d.running_ = false;
      d.destroy();
      if (window::is_live(previous)) a.set_focus(previous);
    }
  };
  restore on_exit{*this, a, previous};
  running_ = true;
  initialize();
  if (centred_) centre();
  focus_first();
  show();
  application::envelope e;
  while (running_) {
    if (!a.get_message(e)) {
      e.message->release();  // the quit flag stays set for the loops outside
      break;
    }
    a.dispatch_message(e);
  }
  return result_;
}

void dialog::end_modal(int result) {
  result_ = result;
  // The loop tests this only after the current dispatch returns, so the handler that calls
  // end_modal still runs to its end.
  running_ = false;
}

bool dialog::handle_message(msg& m) {
  if (auto* command = dynamic_cast<msg_command*>(&m)) return on_command(*command);
  if (dynamic_cast<msg_resize*>(&m) != nullptr && centred_) {
    centre();
    return true;
  }
  return window::handle_message(m);
}

std::vector<window*> dialog::tab_stops() const {
  std::vector<window*> stops;
  for (window* c : children()) {
    if (c->is_visible() && c->has_style(style_tab_stop)) stops.push_back(c);
  }
  return stops;
}

void dialog::focus_first() {
  const auto stops = tab_stops();
  app().set_focus(stops.empty() ? static_cast<window*>(this) : stops.front());
}

void dialog::focus_next(bool forward) {
  const auto stops = tab_stops();
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), app().focus());
  if (at == stops.end()) {
    app().set_focus(stops.front());
    return;
  }
  const auto index = static_cast<std::size_t>(at - stops.begin());
  const std::size_t n = stops.size();
  // With 3 stops, forward from 2 gives 3 % 3 = 0 and back from 0 gives (0 + 3 - 1) % 3 = 2; adding
  // n first keeps the unsigned index from going below zero.
  app().set_focus(stops[forward ? (index + 1) % n : (index + n - 1) % n]);
}

bool dialog::select_accelerator(char letter) {
  const auto kids = children();
  for (auto it = kids.begin(); it != kids.end(); ++it) {
    if (accelerator((*it)->text()) != letter) continue;
    if ((*it)->has_style(style_tab_stop)) {
      app().send_message(*it, &static_msg<msg_select>::instance());
      return true;
    }
    // A label names the tab stop that follows it.
    for (auto next = it + 1; next != kids.end(); ++next) {
      if ((*next)->is_visible() && (*next)->has_style(style_tab_stop)) {
        app().set_focus(*next);
        return true;
      }
    }
    // The first match uses up the letter even when no tab stop follows it.
    return true;
  }
  return false;
}

bool dialog::on_char(int key) {
  // std::isalpha is defined only for unsigned char values and EOF, so curses key codes above 255
  // must be kept from it.
  if (key > 0 && key < 256 && std::isalpha(key)) {
    return select_accelerator(static_cast<char>(std::tolower(key)));
  }
  switch (key) {
    case keys::tab:
    case keys::down:
    case keys::right:
      focus_next(true);
      return true;
    case keys::up:
    case keys::left:
    case keys::back_tab:
      focus_next(false);
      return true;
    default:
      return false;
  }
}

}  // namespace chui
