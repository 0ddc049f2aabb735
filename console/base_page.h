#pragma once
// A page of the main window: keyboard navigation among its buttons,
// Escape and "E&xit" (16383) go back.

#include <memory>
#include <string>
#include <vector>

#include "console/chui/button.h"
#include "console/chui/dialog.h"

namespace kvnd {

class base_page : public chui::dialog {
 public:
  static constexpr unsigned id_exit = 16383;

  // Made hidden; the main window places and shows it.
  base_page(chui::window* main, std::string caption);

 protected:
  bool on_char(int key) override;
  bool on_command(chui::msg_command& command) override;

  // Asks the main window to open a page ("<back>" goes back).
  void navigate(const std::string& page);
  chui::button& add_button(const std::string& caption, int x, int y, unsigned id);

 private:
  std::vector<std::unique_ptr<chui::button>> buttons_;
};

// Runs an action of a page or dialog: any failure is shown in a box with
// the given title and the failure's text.
template <class Action>
void guarded(const char* failure_title, Action&& action);

void show_failure(const std::string& title, const std::exception& e);

template <class Action>
void guarded(const char* failure_title, Action&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    show_failure(failure_title, e);
  }
}

}  // namespace kvnd
