#pragma once
// The service area page: the service area table page by page with the
// current area marked, and the manual handoff. It handles its own keys:
// Escape does nothing here, "E&xit" goes back.

#include <memory>

#include "console/chui/button.h"
#include "console/chui/dialog.h"
#include "console/chui/list_view.h"
#include "console/paged_list.h"
#include "console/standard_dialog.h"

namespace kvnd {

class sif_table_page : public chui::dialog {
 public:
  static constexpr unsigned id_refresh = 1;
  static constexpr unsigned id_handoff = 2;
  static constexpr unsigned id_prev = 3;
  static constexpr unsigned id_next = 4;
  static constexpr unsigned id_exit = 5;

  explicit sif_table_page(chui::window* main);

  bool handle_message(chui::msg& m) override;

 protected:
  bool on_command(chui::msg_command& command) override;
  bool on_char(int key) override;
  bool on_size() override;

 private:
  // The rows of page into list; whether it is the last page.
  static bool read_page(std::size_t page, chui::list_view& list);
  void handoff();

  paged_list list_;
  std::vector<std::unique_ptr<chui::button>> buttons_;
};

// "Satellite Handoff": the area and bound to hand off to, the two choices,
// and the bounds of the area typed so far, page by page.
class handoff_dialog : public standard_dialog {
 public:
  handoff_dialog();

  std::uint32_t area() const { return area_; }
  std::uint32_t bound() const { return bound_; }
  bool force_manual() const { return manual_->checked(); }
  bool force_handoff() const { return force_->checked(); }

 protected:
  bool validate(bool ok) override;
  bool on_command(chui::msg_command& command) override;

 private:
  void read_bounds();
  void show_bounds();

  chui::edit* area_field_;
  chui::edit* bound_field_;
  chui::checkbox* manual_;
  chui::checkbox* force_;
  std::unique_ptr<chui::list_view> bounds_list_;
  std::unique_ptr<chui::button> prev_;
  std::unique_ptr<chui::button> next_;
  std::vector<std::pair<std::uint32_t, std::string>> bounds_;
  std::size_t bounds_page_ = 0;
  std::uint32_t area_ = 0;
  std::uint32_t bound_ = 0;
};

}  // namespace kvnd
