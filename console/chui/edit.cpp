#include "console/chui/edit.h"

#include <algorithm>

#include "console/chui/application.h"
#include "console/chui/keys.h"

namespace chui {

edit::edit(window* parent, int x, int y, int width, unsigned id, unsigned style, std::size_t limit)
    : control(parent, "", style | style_visible | style_tab_stop, rect_at(x, y, width, 1), id), limit_(limit) {}

void edit::set_value(const std::string& text) {
  // Text beyond the limit is cut off, and no msg_txtchanged is posted for a value set this way.
  set_text(text.substr(0, limit_));
  caret_ = selection_start_ = this->text().size();
  scroll_ = 0;
  place_cursor();
}

bool edit::on_paint(draw_context& dc) {
  const int width = client_area().width();
  dc.put_char(0, 0, '[');
  dc.put_char(width - 1, 0, ']');
  const std::string& value = text();
  const bool password = has_style(style_variant);
  // The selection may run either way from its start, so the ends are sorted; high itself is not
  // selected.
  const std::size_t low = std::min(selection_start_, caret_), high = std::max(selection_start_, caret_);
  for (int i = 0; i < field_width(); ++i) {
    const std::size_t at = scroll_ + static_cast<std::size_t>(i);
    if (at >= value.size()) break;
    const bool selected = has_focus() && at >= low && at < high;
    const char shown = password ? '*' : value[at];
    dc.put_text(1 + i, 0, std::string_view(&shown, 1), selected ? attr_reverse : attr_none);
  }
  if (has_focus()) place_cursor();
  return true;
}

void edit::erase_selection() {
  const std::size_t low = std::min(selection_start_, caret_), high = std::max(selection_start_, caret_);
  std::string value = text();
  value.erase(low, high - low);
  // The caret moves before the shorter text is stored, so it never points past the end.
  caret_ = selection_start_ = low;
  set_text(value);
}

void edit::scroll_to_caret() {
  const auto width = static_cast<std::size_t>(field_width());
  if (caret_ < scroll_) scroll_ = caret_;
  // Brings the caret into the last cell: with 8 cells, caret 10 and scroll 0, the scroll becomes
  // 3.
  if (width > 0 && caret_ >= scroll_ + width) scroll_ = caret_ - width + 1;
}

void edit::changed() {
  selection_start_ = caret_;
  scroll_to_caret();
  invalidate();
  place_cursor();
}

bool edit::on_char(int key) {
  const bool backspace = key == keys::backspace || key == keys::erase || key == keys::control_h;
  if (key >= 32 && key < 127) {
    // Typing replaces the selection, and erasing it first makes room before the limit is checked.
    // At the limit a character is dropped without a message.
    if (has_selection()) erase_selection();
    if (text().size() < limit_) {
      std::string value = text();
      value.insert(caret_, 1, static_cast<char>(key));
      ++caret_;
      set_text(value);
      notify(new msg_txtchanged(id()));
    }
  } else if (backspace || key == keys::dc) {
    if (has_selection()) {
      erase_selection();
    } else if (backspace && caret_ > 0) {
      // From "abc" with the caret at 2, Backspace leaves "ac" and caret 1, while Delete leaves
      // "ab" and caret 2.
      std::string value = text();
      value.erase(--caret_, 1);
      set_text(value);
    } else if (!backspace && caret_ < text().size()) {
      std::string value = text();
      value.erase(caret_, 1);
      set_text(value);
    } else {
      // Nothing to erase: the key is used up, but no change is reported.
      return true;
    }
    notify(new msg_txtchanged(id()));
  } else if (key == keys::left) {
    if (caret_ > 0) --caret_;
  } else if (key == keys::right) {
    if (caret_ < text().size()) ++caret_;
  } else if (key == keys::home) {
    caret_ = 0;
  } else if (key == keys::end) {
    caret_ = text().size();
  } else {
    // Tab, Enter and the vertical arrows go to the parent; left and right stay here, so they never
    // move a dialog's focus.
    return pass_to_parent(key);
  }
  changed();
  return true;
}

bool edit::on_focus(bool gained, window*) {
  if (gained) {
    // Selecting everything lets the first typed character replace the old value.
    selection_start_ = 0;
    caret_ = text().size();
    scroll_to_caret();
    app().show_cursor(true);
    place_cursor();
  } else {
    selection_start_ = caret_;
    app().show_cursor(false);
  }
  invalidate();
  return true;
}

bool edit::on_mouse(bool pressed, int x, int) {
  if (!pressed) return true;
  app().set_focus(this);
  // Column 0 is the bracket: with scroll 5, a click at x = 3 puts the caret at 7, or at the text's
  // end if that is shorter.
  caret_ = std::min(text().size(), scroll_ + static_cast<std::size_t>(std::max(0, x - 1)));
  changed();
  return true;
}

void edit::place_cursor() {
  if (!has_focus()) return;
  app().set_cursor(client_to_screen({1 + static_cast<int>(caret_ - std::min(caret_, scroll_)), 0}));
}

}  // namespace chui
