#pragma once
// The full-screen window: the status line on row 0 (page title, status
// text, transmit state, near-shore marker), the current page below it, and
// the navigation between pages with its history.

#include <memory>
#include <string>
#include <vector>

#include "console/chui/dialog.h"
#include "console/chui/label.h"

namespace kvnd {

struct msg_partial_status;

class main_window : public chui::window {
 public:
  main_window();
  ~main_window() override;

  bool handle_message(chui::msg& m) override;

 private:
  void navigate(const std::string& name);
  void open(const std::string& name);
  void show_status(const msg_partial_status& s);
  void lay_out();

  chui::label title_;
  chui::label status_;
  chui::label transmit_;
  chui::label shore_;
  std::unique_ptr<chui::dialog> page_;
  std::vector<std::string> history_;
};

// The page for a name, or nothing for an unknown name.
std::unique_ptr<chui::dialog> make_page(const std::string& name, chui::window* main);

}  // namespace kvnd
