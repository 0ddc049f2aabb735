#include "console/standard_dialog.h"

#include "console/chui/keys.h"

namespace kvnd {

standard_dialog::standard_dialog(std::string caption, int width, int height)
    : dialog(nullptr, std::move(caption), chui::style_border | chui::style_caption,
             chui::rect_at(0, 0, width, height)) {
  set_centred(true);
  set_default_result(cancel);
}

void standard_dialog::on_init() {
  // Made last, so that the dialog's own fields come first in the tab order.
  const int cancel_x = client_width() - 9;
  // With a client width of 40, "&Cancel" starts at column 31 and "&OK" at 26.
  ok_ = std::make_unique<chui::button>(this, "&OK", cancel_x - 5, bottom_row(), id_ok);
  cancel_ = std::make_unique<chui::button>(this, "&Cancel", cancel_x, bottom_row(), id_cancel);
}

bool standard_dialog::validate(bool) { return true; }

void standard_dialog::close(bool accepted) {
  // A refusal leaves the dialog open. Cancelling is asked about too, so an override that ignores
  // its argument can also hold back Escape.
  if (validate(accepted)) end_modal(accepted ? ok : cancel);
}

bool standard_dialog::on_command(chui::msg_command& command) {
  // Other notifications, and clicks on other ids below, return false, so an override can tell that
  // they are still to be handled.
  if (dynamic_cast<chui::msg_bnclick*>(&command) == nullptr) return false;
  if (command.id == id_ok || command.id == id_cancel) {
    close(command.id == id_ok);
    return true;
  }
  return false;
}

bool standard_dialog::on_char(int key) {
  if (key == chui::keys::escape) {
    close(false);
    return true;
  }
  return dialog::on_char(key);
}

bool standard_dialog::on_paint(chui::draw_context& dc) {
  for (const group& g : groups_) {
    dc.border(g.where, chui::style_border);
    // Drawn after the border, because the title overwrites part of the frame's top edge.
    dc.put_string(g.where.left + 2, g.where.top, g.title);
  }
  return true;
}

namespace {
template <class T>
T& keep(std::vector<std::unique_ptr<chui::window>>& controls, std::unique_ptr<T> control) {
  // Taken before the move empties the pointer. The control itself stays put on the heap when the
  // vector grows, so the reference remains good.
  T& made = *control;
  controls.push_back(std::move(control));
  return made;
}
}  // namespace

chui::label& standard_dialog::add_label(const std::string& text, int x, int y, int width) {
  const int w = width > 0 ? width : chui::caption_width(text);
  return keep(controls_, std::make_unique<chui::label>(this, text, chui::rect_at(x, y, w, 1)));
}

chui::edit& standard_dialog::add_edit(int x, int y, int width, unsigned style, std::size_t limit) {
  // Edits and check boxes draw on one counter, starting at 1, so a control's id follows from the
  // order of the add_ calls. Labels use up none.
  return keep(controls_, std::make_unique<chui::edit>(this, x, y, width, next_id_++, style, limit));
}

chui::checkbox& standard_dialog::add_checkbox(const std::string& caption, int x, int y, unsigned style) {
  return keep(controls_, std::make_unique<chui::checkbox>(this, caption, x, y, next_id_++, style));
}

chui::checkbox& standard_dialog::add_radio(radio_group& group, const std::string& caption, int x, int y) {
  chui::checkbox& box = add_checkbox(caption, x, y, chui::style_variant | chui::style_variant2);
  // The group only borrows the box; controls_ owns it, so the group must not be used once the
  // dialog is gone.
  group.push_back(&box);
  return box;
}

bool standard_dialog::pick(radio_group& group, unsigned id) {
  bool mine = false;
  // Looks for the id first, so that a click on a control outside the group does not clear the
  // group's boxes.
  for (chui::checkbox* box : group) mine = mine || box->id() == id;
  if (!mine) return false;
  for (chui::checkbox* box : group) box->set_checked(box->id() == id);
  return true;
}

int standard_dialog::checked_index(const radio_group& group) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i]->checked()) return static_cast<int>(i);
  }
  return -1;
}

void standard_dialog::check_index(radio_group& group, int index) {
  // An index that matches no box, such as the -1 of checked_index, clears the whole group.
  for (std::size_t i = 0; i < group.size(); ++i) group[i]->set_checked(static_cast<int>(i) == index);
}

}  // namespace kvnd
