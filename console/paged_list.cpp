#include "console/paged_list.h"

#include <exception>
#include <utility>

#include "console/base_page.h"
#include "console/chui/keys.h"

namespace kvnd {

namespace {
constexpr const char* failure_title = "Refresh Failed!";
}  // namespace

paged_list::paged_list(chui::window* owner, std::vector<chui::list_view::column> columns, buttons ids, reader read)
    : list_(std::make_unique<chui::list_view>(owner, chui::rect{}, std::move(columns))),
      ids_(ids),
      read_(std::move(read)) {}

void paged_list::read() { last_ = read_(page_, *list_); }

void paged_list::reread() {
  guarded(failure_title, [&] { read(); });
}

void paged_list::go_to(std::size_t page) {
  const std::size_t before = page_;
  page_ = page;
  try {
    read();
  } catch (const std::exception& e) {
    page_ = before;
    show_failure(failure_title, e);
  }
}

void paged_list::fit(const chui::rect& client) {
  const bool shown = list_->is_visible();
  list_->hide();
  list_->move_window({0, 1, client.width(), client.height()});
  if (shown) list_->show();
}

bool paged_list::on_button(unsigned id) {
  if (id == ids_.next) return on_char(chui::keys::npage);
  if (id == ids_.prev) return on_char(chui::keys::ppage);
  if (id == ids_.refresh) return on_char(chui::keys::f5);
  return false;
}

bool paged_list::on_char(int key) {
  switch (key) {
    case chui::keys::npage:
      if (!last_) go_to(page_ + 1);
      return true;
    case chui::keys::ppage:
      if (page_ > 0) go_to(page_ - 1);
      return true;
    case chui::keys::f5:
      reread();
      return true;
    default:
      return false;
  }
}

}  // namespace kvnd
