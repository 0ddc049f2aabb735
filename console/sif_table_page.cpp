#include "console/sif_table_page.h"

#include "common/mcmd/catalogue.h"
#include "console/base_page.h"
#include "console/chui/application.h"
#include "console/chui/message_dialog.h"
#include "console/command_client.h"
#include "console/log_rows.h"
#include "console/messages.h"
#include "console/value_text.h"

namespace kvnd {

namespace {
constexpr unsigned id_bounds_prev = 0x100;
constexpr unsigned id_bounds_next = 0x101;
}  // namespace

sif_table_page::sif_table_page(chui::window* main)
    : dialog(main, "Service Areas", 0, {}),
      list_(this,
            {{"Id", 4},
             {"Sat Pos", 8},
             {"Tx Pol", 11},
             {"Carrier", 16},
             {"Description", 20},
             {"Frequency Bands", 15},
             {"Optional Settings", 15}},
            {id_next, id_prev, id_refresh}, &sif_table_page::read_page) {
  const std::pair<const char*, unsigned> buttons[] = {{"&Next", id_next},
                                                      {"&Prev", id_prev},
                                                      {"&Refresh", id_refresh},
                                                      {"&Handoff To", id_handoff},
                                                      {"E&xit", id_exit}};
  int x = 2;
  for (const auto& [caption, id] : buttons) {
    buttons_.push_back(std::make_unique<chui::button>(this, caption, x, 0, id));
    x += chui::caption_width(caption) + 4;
  }
  app().post_message(this, new msg_first_read);
}

bool sif_table_page::on_size() {
  list_.fit(client_area());
  return true;
}

bool sif_table_page::read_page(std::size_t page, chui::list_view& list) {
  request current(multicommand::code::read_automatic_handoff);
  current.send();
  io::packet::input_stream state = current.status_result();
  state.read<bool>();  // automatic handoff
  const auto current_area = state.read<std::uint32_t>();

  const auto size = static_cast<std::uint32_t>(list.visible_rows());
  request r(multicommand::code::list_service_areas);
  r.payload().write<std::uint32_t>(static_cast<std::uint32_t>(page) * size);
  r.payload().write<std::uint32_t>(size);
  r.send();
  io::packet::input_stream in = r.status_result();
  const auto total = in.read<std::uint32_t>();
  const auto count = in.read<std::uint32_t>();
  std::vector<service_area_entry> areas;
  for (std::uint32_t i = 0; i < count; ++i) areas.push_back(read_service_area(in));
  const bool last = size == 0 || (page + 1) * std::size_t{size} >= total;
  list.clear_rows();
  for (const service_area_entry& a : areas) {
    const bool is_current = a.id == current_area;
    const std::size_t row = list.add_row(is_current);
    const auto texts = service_area_row(a, is_current);
    for (std::size_t c = 0; c < texts.size(); ++c) list.set_item(row, c, texts[c]);
  }
  return last;
}

bool sif_table_page::handle_message(chui::msg& m) {
  if (dynamic_cast<msg_first_read*>(&m) != nullptr) {
    list_.reread();
    return true;
  }
  return dialog::handle_message(m);
}

bool sif_table_page::on_command(chui::msg_command& command) {
  if (dynamic_cast<chui::msg_bnclick*>(&command) == nullptr) return false;
  if (list_.on_button(command.id)) return true;
  switch (command.id) {
    case id_handoff:
      handoff();
      return true;
    case id_exit:
      if (parent() != nullptr) app().post_message(parent(), new msg_navigate("<back>"));
      return true;
    default:
      return false;
  }
}

bool sif_table_page::on_char(int key) { return list_.on_char(key) || dialog::on_char(key); }

void sif_table_page::handoff() {
  std::uint8_t status = 0;
  try {
    handoff_dialog d;
    if (d.do_modal() != standard_dialog::ok) return;
    if (chui::message_dialog::show("Confirm Handoff ?", "Handoff will disrupt any active connection !",
                                   chui::message_dialog::yes_no) != chui::message_dialog::answer_yes) {
      return;
    }
    request r(multicommand::code::manual_handoff);
    r.payload().write<std::uint32_t>(d.area());
    r.payload().write<std::uint32_t>(d.bound());
    r.payload().write<bool>(d.force_handoff());
    r.payload().write<bool>(d.force_manual());
    r.send();
    const auto result = r.next();
    after_status(result);
    status = result[0];
  } catch (const std::exception& e) {
    show_failure("Error Occured", e);
    return;
  }
  if (status == 0) {
    chui::message_dialog::show("Request Accepted",
                               "Manual Handoff request in progress. Automatic Handoffs are disabled.");
  } else {
    chui::message_dialog::show("Request Failed",
                               "Manual Handoff request rejected. See event log for more informatino.");
  }
  list_.reread();
}

handoff_dialog::handoff_dialog() : standard_dialog("Satellite Handoff", 52, 18) {
  add_label("Service &Area", 1, 1);
  area_field_ = &add_edit(16, 1, 12);
  area_field_->set_value("0");
  add_label("Service &Bound", 1, 2);
  bound_field_ = &add_edit(16, 2, 12);
  bound_field_->set_value("0");
  manual_ = &add_checkbox("Force Manual Mode", 2, 4);
  manual_->set_checked(true);
  force_ = &add_checkbox("Force Handoff", 26, 4);
  bounds_list_ = std::make_unique<chui::list_view>(
      this, chui::rect_at(1, 6, client_width() - 2, 8),
      std::vector<chui::list_view::column>{{"Id", 6}, {"Service Bound", client_width() - 11}});
  prev_ = std::make_unique<chui::button>(this, "&Prev", 2, bottom_row(), id_bounds_prev);
  next_ = std::make_unique<chui::button>(this, "&Next", 10, bottom_row(), id_bounds_next);
  // This comes last because it reads the area field and fills the list, both of which must exist
  // by then. The first lookup is for area 0, the field's starting text.
  read_bounds();
}

void handoff_dialog::read_bounds() {
  bounds_.clear();
  bounds_page_ = 0;
  try {
    const auto area = parse_value<unsigned int>(area_field_->text());
    request r(multicommand::code::list_service_bounds);
    r.payload().write<std::uint32_t>(area);
    r.send();
    io::packet::input_stream in = r.status_result();
    const auto count = in.read<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto id = in.read<std::uint32_t>();
      bounds_.emplace_back(id, in.read_text());
    }
  } catch (const std::exception&) {
    // An area being typed, or one without bounds: the list stays empty.
  }
  show_bounds();
}

void handoff_dialog::show_bounds() {
  bounds_list_->clear_rows();
  const auto size = static_cast<std::size_t>(bounds_list_->visible_rows());
  // Both limits matter on a partly filled page: with 8 visible rows and 10 bounds, page 1 shows
  // entries 8 and 9 and stops at the end of the vector.
  for (std::size_t i = bounds_page_ * size; i < bounds_.size() && i < (bounds_page_ + 1) * size; ++i) {
    const std::size_t row = bounds_list_->add_row();
    bounds_list_->set_item(row, 0, std::to_string(bounds_[i].first));
    bounds_list_->set_item(row, 1, bounds_[i].second);
  }
}

bool handoff_dialog::on_command(chui::msg_command& command) {
  // Only the area field triggers a new lookup; edits to the bound field pass on to the base class.
  if (dynamic_cast<chui::msg_txtchanged*>(&command) != nullptr && command.id == area_field_->id()) {
    read_bounds();
    return true;
  }
  if (dynamic_cast<chui::msg_bnclick*>(&command) != nullptr) {
    const auto size = static_cast<std::size_t>(bounds_list_->visible_rows());
    if (command.id == id_bounds_prev) {
      if (bounds_page_ > 0) --bounds_page_;
      show_bounds();
      return true;
    }
    if (command.id == id_bounds_next) {
      // Moves on only if the next page has at least one entry. With 8 rows and 10 bounds, page 0
      // advances since 8 < 10, and page 1 stays since 16 is not.
      if ((bounds_page_ + 1) * size < bounds_.size()) ++bounds_page_;
      show_bounds();
      return true;
    }
  }
  return standard_dialog::on_command(command);
}

bool handoff_dialog::validate(bool ok) {
  // Cancelling skips the parsing, so unfinished text cannot keep the dialog from closing. area_
  // and bound_ are set only on ok, which is why handoff reads them after that result.
  if (!ok) return true;
  area_ = parse_value<unsigned int>(area_field_->text());
  bound_ = parse_value<unsigned int>(bound_field_->text());
  return true;
}

}  // namespace kvnd
