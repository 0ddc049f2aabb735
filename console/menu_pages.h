#pragma once
// The three menu pages. Their items are buttons laid out for a fixed
// 80 x 24 screen whatever the terminal's size: item r at column 2, row
// 2r + 1 while r < 10, the rest at column 40 from the top again.

#include <vector>

#include "console/base_page.h"

namespace kvnd {

struct menu_item {
  const char* caption;
  unsigned id;
};

// Where menu item r goes.
chui::point menu_position(int r);

class menu_page : public base_page {
 public:
  menu_page(chui::window* main, std::string caption, const std::vector<menu_item>& items);
};

// "Main Menu": Configuration, Status, Operations, About, Exit.
class main_page : public menu_page {
 public:
  explicit main_page(chui::window* main);

 protected:
  bool on_command(chui::msg_command& command) override;
};

// "Configuration Menu" and its actions.
class config_page : public menu_page {
 public:
  explicit config_page(chui::window* main);

 protected:
  bool on_command(chui::msg_command& command) override;
};

// "Operations Menu" and its actions.
class operations_page : public menu_page {
 public:
  explicit operations_page(chui::window* main);

 protected:
  bool on_command(chui::msg_command& command) override;
};

}  // namespace kvnd
