#pragma once
// Base of the console's modal dialogs: centred, all borders and the
// caption, "&OK" and "&Cancel" at the right end of the bottom line. Either
// button (and Escape, as "&Cancel") asks validate whether the dialog may
// close. A failure thrown by validate leaves the dialog and reaches the
// action that runs it.

#include <memory>
#include <string>
#include <vector>

#include "console/chui/button.h"
#include "console/chui/checkbox.h"
#include "console/chui/dialog.h"
#include "console/chui/edit.h"
#include "console/chui/label.h"

namespace kvnd {

class standard_dialog : public chui::dialog {
 public:
  // Radio boxes: checking one clears the others of its group.
  using radio_group = std::vector<chui::checkbox*>;

  static constexpr unsigned id_ok = 0xFFFF8001u;
  static constexpr unsigned id_cancel = 0xFFFF8002u;
  static constexpr int ok = 1;
  static constexpr int cancel = 2;

  // The size of the whole dialog, borders included.
  standard_dialog(std::string caption, int width, int height);

 protected:
  // Whether the dialog may close; ok tells "&OK" from "&Cancel".
  virtual bool validate(bool ok);

  void on_init() override;
  bool on_command(chui::msg_command& command) override;
  bool on_char(int key) override;
  bool on_paint(chui::draw_context& dc) override;

  // Last row of the client area (the buttons' row).
  int bottom_row() const { return client_area().height() - 1; }
  int client_width() const { return client_area().width(); }

  // Controls owned by the dialog, made in its constructor in the order of
  // the screen: a label before the field its accelerator names.
  chui::label& add_label(const std::string& text, int x, int y, int width = 0);
  chui::edit& add_edit(int x, int y, int width, unsigned style = 0, std::size_t limit = 255);
  chui::checkbox& add_checkbox(const std::string& caption, int x, int y, unsigned style = 0);
  // A radio box that stays set when space is pressed again.
  chui::checkbox& add_radio(radio_group& group, const std::string& caption, int x, int y);
  // A frame with a title over the given client rectangle.
  void add_group(const std::string& title, chui::rect where) { groups_.push_back({title, where}); }

  static bool pick(radio_group& group, unsigned id);
  static int checked_index(const radio_group& group);
  static void check_index(radio_group& group, int index);

 private:
  struct group {
    std::string title;
    chui::rect where;
  };
  void close(bool accepted);

  unsigned next_id_ = 1;
  std::vector<std::unique_ptr<chui::window>> controls_;
  std::vector<group> groups_;
  std::unique_ptr<chui::button> ok_;
  std::unique_ptr<chui::button> cancel_;
};

}  // namespace kvnd
