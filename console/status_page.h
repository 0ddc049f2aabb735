#pragma once
// The unit status page: ten rows of the engine's state, refreshed by hand or
// automatically from the status thread, and the reset of the poll
// statistics. While automatic refresh is on, the up time counts on by
// itself each second between the updates that carry it.

#include <array>
#include <memory>

#include "console/base_page.h"
#include "console/chui/checkbox.h"
#include "console/chui/label.h"
#include "console/status_report.h"

namespace kvnd {

class status_page_base : public base_page {
 public:
  static constexpr unsigned id_refresh = 100;
  static constexpr unsigned id_automatic = 101;
  static constexpr unsigned id_reset = 103;

  status_page_base(chui::window* main, std::string caption);

 protected:
  virtual void set_automatic(bool on) = 0;
  virtual void refresh(bool full) = 0;
  virtual void reset() = 0;

  bool on_command(chui::msg_command& command) override;

  std::unique_ptr<chui::checkbox> automatic_;
};

class unit_status_page : public status_page_base {
 public:
  explicit unit_status_page(chui::window* main);
  ~unit_status_page() override;

  bool handle_message(chui::msg& m) override;

 protected:
  void set_automatic(bool on) override;
  void refresh(bool full) override;
  void reset() override;
  bool on_timer(unsigned id) override;

 private:
  void show(const full_status& s, bool with_up_time);
  void show_up_time();
  bool automatic_on() const;

  static constexpr std::size_t row_count = 10;
  std::array<std::unique_ptr<chui::label>, row_count> captions_;
  std::array<std::unique_ptr<chui::label>, row_count> values_;
  std::uint32_t up_time_ = 0;
  // The next update carries the up time to the screen.
  bool take_up_time_ = true;
};

}  // namespace kvnd
