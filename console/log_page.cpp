/*
 * Shows a log held by the daemon as a paged list. The list asks for a page through a callback,
 * which fetches the entries in small batches, has the derived page turn each one into column
 * texts, and fills the list once the whole page has arrived. The derived pages supply the read
 * command, the columns, the buttons and the row reader. Buttons and keys pass between the list and
 * the base page.
 */
#include "console/log_page.h"

#include <algorithm>

#include "common/mcmd/catalogue.h"
#include "console/chui/application.h"
#include "console/chui/message_dialog.h"
#include "console/command_client.h"
#include "console/log_rows.h"
#include "console/messages.h"

namespace kvnd {

namespace {
// The most entries one request asks for, so that the reply always fits.
constexpr std::int32_t batch = 10;
}  // namespace

log_page::log_page(chui::window* main, std::string caption, std::uint8_t code,
                   std::vector<chui::list_view::column> columns)
    : base_page(main, std::move(caption)),
      list_(this, std::move(columns), {id_next, id_prev, id_refresh},
            [this](std::size_t page, chui::list_view& list) { return read_page(page, list); }),
      code_(code) {
  // The first read is posted instead of made here because it ends in read_row, which is pure
  // virtual until the derived constructor runs. handle_message does the read when the message
  // comes back.
  app().post_message(this, new msg_first_read);
}

bool log_page::on_size() {
  list_.fit(client_area());
  return true;
}

bool log_page::read_page(std::size_t page, chui::list_view& list) {
  const auto size = static_cast<std::size_t>(list.visible_rows());
  std::vector<std::vector<std::string>> rows;
  std::uint32_t total = 0;
  while (rows.size() < size) {
    const auto wanted = std::min<std::int32_t>(batch, static_cast<std::int32_t>(size - rows.size()));
    request r(code_);
    // Backwards from the newest entry of the page: start -1 is the newest.
    r.payload().write<std::int32_t>(-1 - static_cast<std::int32_t>(page * size + rows.size()));
    // The count is negative to match the backward start. With 22 rows on a page, page 1 with 10
    // rows already read starts at -1 - (22 + 10) = -33.
    r.payload().write<std::int32_t>(-wanted);
    r.send();
    io::packet::input_stream in = r.status_result();
    const auto count = in.read<std::uint32_t>();
    total = in.read<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) rows.push_back(read_row(in));
    // A short batch means the log has no older entries, and stopping here also keeps an empty
    // reply from looping forever.
    if (count < static_cast<std::uint32_t>(wanted)) break;
  }
  // The last page is the one whose number is the log's size over the page
  // size: a log of whole pages ends on an empty page.
  const bool last = size == 0 || page >= total / size;
  // The old rows go only after every batch has been read, so an exception on the way leaves the
  // list as it was.
  list.clear_rows();
  for (const auto& texts : rows) {
    const std::size_t row = list.add_row();
    for (std::size_t c = 0; c < texts.size(); ++c) list.set_item(row, c, texts[c]);
  }
  return last;
}

bool log_page::handle_message(chui::msg& m) {
  if (dynamic_cast<msg_first_read*>(&m) != nullptr) {
    list_.reread();
    return true;
  }
  return base_page::handle_message(m);
}

bool log_page::on_command(chui::msg_command& command) {
  if (base_page::on_command(command)) return true;
  if (dynamic_cast<chui::msg_bnclick*>(&command) == nullptr) return false;
  return list_.on_button(command.id);
}

bool log_page::on_char(int key) { return list_.on_char(key) || base_page::on_char(key); }

event_log_page::event_log_page(chui::window* main)
    : log_page(main, "Event Log", multicommand::code::read_events,
               {{"Time", 18}, {"Level", 8}, {"Category", 11}, {"Description", 60}}) {
  add_button("&Prev", 2, 0, id_prev);
  add_button("&Next", 10, 0, id_next);
  add_button("&Refresh", 18, 0, id_refresh);
  add_button("&Clear", 29, 0, id_clear);
}

// Must consume exactly one entry, since read_page calls it again on the same stream for the next
// one.
std::vector<std::string> event_log_page::read_row(io::packet::input_stream& in) { return event_row(read_event(in)); }

bool event_log_page::on_command(chui::msg_command& command) {
  // Only a click on the clear button is handled here; everything else takes the common path.
  if (dynamic_cast<chui::msg_bnclick*>(&command) == nullptr || command.id != id_clear) {
    return log_page::on_command(command);
  }
  if (chui::message_dialog::show("Are you sure?", "This will erase all events in the event log!",
                                 chui::message_dialog::yes_no) != chui::message_dialog::answer_yes) {
    // A declined question still counts as a handled command.
    return true;
  }
  guarded("Error Occured", [&] {
    request r(multicommand::code::clear_event_log);
    r.send();
    r.status_result();
    list_.read();
  });
  return true;
}

tracking_log_page::tracking_log_page(chui::window* main)
    : log_page(main, "Tracking Log", multicommand::code::read_tracking_records,
               {{"Time", 18}, {"Position", 22}, {"Sat Pos", 8}, {"Carrier", 16}, {"Tx State", 10}, {"Acu State", 16}}) {
  add_button("E&xit", 2, 0, id_exit);
  add_button("&Prev", 10, 0, id_prev);
  add_button("&Next", 18, 0, id_next);
  add_button("&Refresh", 26, 0, id_refresh);
  add_button("&Detail", 37, 0, id_detail);
}

std::vector<std::string> tracking_log_page::read_row(io::packet::input_stream& in) {
  return tracking_row(read_tracking_record(in));
}

}  // namespace kvnd
