#pragma once
// A message box: caption, text and its buttons, centred on the screen. Type
// 2: "&OK" (3) and "&Cancel" (4); type 3: "&Yes" (3) and "&No" (4); any
// other type a single "&OK" (1). No wider than the screen: a longer text
// wraps onto more lines. Escape answers as "&Cancel", "&No" or "&OK".

#include <memory>
#include <string>
#include <vector>

#include "console/chui/button.h"
#include "console/chui/dialog.h"
#include "console/chui/label.h"

namespace chui {

class message_dialog : public dialog {
 public:
  static constexpr int ok_cancel = 2;
  static constexpr int yes_no = 3;
  static constexpr int information = 1;
  static constexpr int answer_yes = 3;

  message_dialog(std::string caption, std::string text, int type);

  // Runs a message box; its result.
  static int show(const std::string& caption, const std::string& text, int type = information);

 protected:
  void on_init() override;
  bool on_command(msg_command& command) override;
  bool on_char(int key) override;

 private:
  std::string message_;
  int type_;
  std::vector<std::unique_ptr<label>> lines_;
  std::vector<std::unique_ptr<button>> buttons_;
};

}  // namespace chui
