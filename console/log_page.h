#pragma once
// A page of the event log or the tracking log: a list of the entries, page
// by page from the newest. Page 0 holds the newest entries; "&Next" and
// PageDown go to older ones, "&Prev" and PageUp to newer ones, "&Refresh"
// and F5 read the current page again.

#include <memory>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "console/base_page.h"
#include "console/chui/list_view.h"
#include "console/paged_list.h"

namespace kvnd {

class log_page : public base_page {
 public:
  static constexpr unsigned id_next = 1;
  static constexpr unsigned id_prev = 2;
  static constexpr unsigned id_refresh = 3;

  bool handle_message(chui::msg& m) override;

  std::size_t page() const { return list_.page(); }
  bool last_page() const { return list_.last_page(); }

 protected:
  // code: the read command (read_events or read_tracking_records).
  log_page(chui::window* main, std::string caption, std::uint8_t code, std::vector<chui::list_view::column> columns);

  // One entry of the read command's result as the texts of a row.
  virtual std::vector<std::string> read_row(io::packet::input_stream& in) = 0;

  bool on_command(chui::msg_command& command) override;
  bool on_char(int key) override;
  bool on_size() override;

  paged_list list_;

 private:
  // The rows of page into list; whether it is the last page.
  bool read_page(std::size_t page, chui::list_view& list);

  std::uint8_t code_;
};

class event_log_page : public log_page {
 public:
  static constexpr unsigned id_clear = 4;
  explicit event_log_page(chui::window* main);

 protected:
  std::vector<std::string> read_row(io::packet::input_stream& in) override;
  bool on_command(chui::msg_command& command) override;
};

class tracking_log_page : public log_page {
 public:
  static constexpr unsigned id_detail = 4;
  explicit tracking_log_page(chui::window* main);

 protected:
  std::vector<std::string> read_row(io::packet::input_stream& in) override;
};

}  // namespace kvnd
