#pragma once
// The list of a page that shows a long table page by page: the list fills
// the page below its row of buttons. PageDown and "&Next" go to the next
// page, PageUp and "&Prev" to the previous one, F5 and "&Refresh" read the
// current page again. A page that fails to read is reported in a box titled
// "Refresh Failed!" and the list stays on the page it had.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "console/chui/list_view.h"

namespace kvnd {

class paged_list {
 public:
  // The command identifiers of the page's buttons.
  struct buttons {
    unsigned next;
    unsigned prev;
    unsigned refresh;
  };
  // Fills the list with the rows of a page; returns whether it is the last
  // page. Fails as the command client fails.
  using reader = std::function<bool(std::size_t page, chui::list_view& list)>;

  paged_list(chui::window* owner, std::vector<chui::list_view::column> columns, buttons ids, reader read);

  chui::list_view& view() { return *list_; }
  std::size_t page() const { return page_; }
  bool last_page() const { return last_; }

  // Reads the current page; failures pass through.
  void read();
  // Reads the current page; failures in a box titled "Refresh Failed!".
  void reread();

  // The owner's size changed: the list takes its client area below the
  // buttons' row.
  void fit(const chui::rect& client);
  // A button's command or a key of the owner; whether it was one of the
  // list's.
  bool on_button(unsigned id);
  bool on_char(int key);

 private:
  void go_to(std::size_t page);

  std::unique_ptr<chui::list_view> list_;
  buttons ids_;
  reader read_;
  std::size_t page_ = 0;
  bool last_ = true;
};

}  // namespace kvnd
