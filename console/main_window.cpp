/*
 * Holds the status line and one page at a time, and replaces that page when a navigation message
 * names another. Pages are built by name and destroyed on leaving, so the history keeps names and
 * going back builds the earlier page anew. Status messages change only the labels, and a resize
 * lays out the labels and the page again.
 */
#include "console/main_window.h"

#include <stdexcept>

#include "console/chui/application.h"
#include "console/chui/message_dialog.h"
#include "console/log_page.h"
#include "console/menu_pages.h"
#include "console/messages.h"
#include "console/sif_table_page.h"
#include "console/status_page.h"
#include "console/status_thread.h"

namespace kvnd {

namespace {
constexpr const char* back = "<back>";
}

// Two names lead to the status page. An unknown name gives a null pointer, which open turns into
// an exception.
std::unique_ptr<chui::dialog> make_page(const std::string& name, chui::window* main) {
  if (name == "main") return std::make_unique<main_page>(main);
  if (name == "configpage") return std::make_unique<config_page>(main);
  if (name == "statuspage" || name == "unit-status") return std::make_unique<unit_status_page>(main);
  if (name == "operationspage") return std::make_unique<operations_page>(main);
  if (name == "eventlog") return std::make_unique<event_log_page>(main);
  if (name == "trackinglog") return std::make_unique<tracking_log_page>(main);
  if (name == "serviceareas") return std::make_unique<sif_table_page>(main);
  return nullptr;
}

main_window::main_window()
    : window(nullptr, "MainWindow", 0,
             chui::rect_at(0, 0, chui::application::instance().layout_size().x,
                           chui::application::instance().layout_size().y)),
      title_(this, "Main Menu", {}, 0, true),
      status_(this, "N/A", {}, 0, true),
      transmit_(this, "unknown", {}, 0, true),
      shore_(this, "  ", {}, 0, true) {
  lay_out();
  show();
  // Registered only once the labels are laid out and shown; the destructor takes the pointer back
  // so that the registry does not keep a dead window.
  status_registry::instance().set_main_window(this);
  navigate("main");
}

main_window::~main_window() { status_registry::instance().set_main_window(nullptr); }

void main_window::lay_out() {
  const int width = window_rect().width();
  title_.move_window({0, 0, 20, 1});
  status_.move_window({20, 0, width - 10, 1});
  transmit_.move_window({width - 10, 0, width - 3, 1});
  shore_.move_window({width - 2, 0, width, 1});
  // The constructor lays out the window before the first page exists.
  if (page_) page_->move_window({0, 1, width, window_rect().height()});
}

bool main_window::handle_message(chui::msg& m) {
  if (auto* n = dynamic_cast<msg_navigate*>(&m)) {
    try {
      navigate(n->page);
    } catch (const std::exception& e) {
      // An exception from opening a page ends here as a dialog, and the message still counts as
      // handled.
      chui::message_dialog::show("Navigation Failed!", e.what());
    }
    return true;
  }
  if (auto* s = dynamic_cast<msg_partial_status*>(&m)) {
    show_status(*s);
    return true;
  }
  if (dynamic_cast<chui::msg_resize*>(&m) != nullptr) {
    const chui::point size = app().layout_size();
    hide();
    move_window({0, 0, size.x, size.y});
    lay_out();
    show();
    return true;
  }
  return window::handle_message(m);
}

void main_window::navigate(const std::string& name) {
  if (name != back) {
    open(name);
    // Recorded after open succeeds, so a name that could not be opened never enters the history.
    history_.push_back(name);
    return;
  }
  // With a single entry there is no page to go back to, so "<back>" becomes the question about
  // leaving the console.
  if (history_.size() < 2) {
    if (chui::message_dialog::show("Are You Sure?", "This will log you out!", chui::message_dialog::yes_no) ==
        chui::message_dialog::answer_yes) {
      app().quit(0);
    }
    return;
  }
  // The last entry is the current page; dropping it makes the previous name the last. From "main",
  // "operationspage", "eventlog" this reopens "operationspage".
  history_.pop_back();
  open(history_.back());
}

void main_window::open(const std::string& name) {
  std::unique_ptr<chui::dialog> page = make_page(name, this);
  // Tested before the old page is released, so an unknown name leaves the current page in place.
  if (!page) throw std::runtime_error("Cannot navigate to specified location!");
  page_.reset();
  page_ = std::move(page);
  title_.set_label(page_->text());
  page_->move_window({0, 1, window_rect().width(), window_rect().height()});
  page_->initialize();
  page_->show();
  page_->focus_first();
}

void main_window::show_status(const msg_partial_status& s) {
  if (s.value == 1) {
    status_.set_label(s.area_text);
    transmit_.set_label("Tx on");
  } else if (s.value == 0) {
    status_.set_label(s.status_text);
    transmit_.set_label("Tx off");
  } else {
    // Any other value leaves the earlier status text standing and changes only the transmit label.
    transmit_.set_label("unknown");
  }
  shore_.set_label(s.near_shore ? "NS" : "  ");
}

}  // namespace kvnd
