#include "console/chui/message_dialog.h"

#include <algorithm>

#include "console/chui/application.h"
#include "console/chui/keys.h"

namespace chui {

message_dialog::message_dialog(std::string caption, std::string text, int type)
    : dialog(nullptr, std::move(caption), style_border | style_caption, {}), message_(std::move(text)), type_(type) {
  set_centred(true);
  set_default_result(type == ok_cancel || type == yes_no ? 4 : 1);
}

void message_dialog::on_init() {
  const int screen = app().layout_size().x;
  // The extra 4 columns match the width - 4 used for wrapping: a message of 20 characters with a
  // short caption gives width 24, which leaves 20 columns for the text.
  const int wanted = std::max(static_cast<int>(message_.size()) + 4, caption_width(text()) + 6);
  const int width = std::min(wanted, screen);
  const auto lines = wrap_text(message_, width - 4);
  const int height = static_cast<int>(lines.size()) + 3;
  move_window(rect_at(0, 0, width, height));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines_.push_back(std::make_unique<label>(this, lines[i], rect_at(0, static_cast<int>(i), width - 2, 1), 0, true));
  }
  std::vector<std::pair<std::string, int>> choices;
  if (type_ == ok_cancel) {
    choices = {{"&OK", 3}, {"&Cancel", 4}};
  } else if (type_ == yes_no) {
    choices = {{"&Yes", 3}, {"&No", 4}};
  } else {
    choices = {{"&OK", 1}};
  }
  // For caption widths 2 and 6 in a box 24 wide, total is 4 + 8 + 2 = 14, so the buttons start at
  // x = 4 and x = 10.
  int total = 0;
  for (const auto& [caption, id] : choices) total += caption_width(caption) + 2;
  total += 2 * (static_cast<int>(choices.size()) - 1);
  int x = std::max(0, (width - 2 - total) / 2);
  const int y = static_cast<int>(lines.size());
  for (const auto& [caption, id] : choices) {
    buttons_.push_back(std::make_unique<button>(this, caption, x, y, static_cast<unsigned>(id)));
    x += caption_width(caption) + 4;
  }
}

bool message_dialog::on_command(msg_command& command) {
  // Other commands stay unhandled and leave the box open.
  if (dynamic_cast<msg_bnclick*>(&command) == nullptr) return false;
  end_modal(static_cast<int>(command.id));
  return true;
}

bool message_dialog::on_char(int key) {
  if (key == keys::escape) {
    end_modal(type_ == ok_cancel || type_ == yes_no ? 4 : 1);
    return true;
  }
  return dialog::on_char(key);
}

int message_dialog::show(const std::string& caption, const std::string& text, int type) {
  message_dialog box(caption, text, type);
  return box.do_modal();
}

}  // namespace chui
