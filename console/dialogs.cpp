#include "console/dialogs.h"

#include <algorithm>
#include <ctime>

#include "common/mcmd/catalogue.h"
#include "console/chui/message_dialog.h"
#include "console/command_client.h"
#include "console/entry_rules.h"
#include "console/version.h"

namespace kvnd {

namespace {

// Drops spaces inside the text as well as around it: " time 1 " becomes "time1". Other white space
// stays.
std::string without_blanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

std::string local_now(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

}  // namespace

password_dialog::password_dialog() : standard_dialog("Change Password", 50, 7) {
  add_label("&Password", 1, 1);
  first_ = &add_edit(20, 1, 26, chui::style_variant, 100);
  add_label("&Repeat Password", 1, 2);
  second_ = &add_edit(20, 2, 26, chui::style_variant, 100);
}

// The text is checked only on OK, so a half-typed password never stops a cancel.
// password_problem() gives the first broken rule, and the dialog shows that one alone.
bool password_dialog::validate(bool ok) {
  if (!ok) return true;
  if (const auto problem = password_problem(first_->text(), second_->text())) {
    chui::message_dialog::show("Error", *problem);
    return false;
  }
  return true;
}

general_dialog::general_dialog(bool manual, const std::string& server_one, const std::string& server_two)
    : standard_dialog("Time/Date Settings", 56, 14) {
  add_group("Configuration", {1, 0, 53, 3});
  add_radio(mode_, "&Manual", 3, 1);
  add_radio(mode_, "&Use Timer Server", 20, 1);
  // Index 0 is manual and 1 is the timer server, in the order the buttons were added; manual() in
  // the header relies on it.
  check_index(mode_, manual ? 0 : 1);
  add_label("&Date(mm/dd/yyyy)", 1, 4);
  date_ = &add_edit(22, 4, 14);
  date_->set_value(local_now("%m/%d/%Y"));
  add_label("&Time(hh:mm:ss)", 1, 5);
  time_ = &add_edit(22, 5, 14);
  time_->set_value(local_now("%X"));
  add_label("Time Server One", 1, 7);
  one_ = &add_edit(22, 7, 30);
  one_->set_value(server_one);
  add_label("Time Server Two", 1, 8);
  two_ = &add_edit(22, 8, 30);
  two_->set_value(server_two);
}

std::string general_dialog::server_one() const { return without_blanks(one_->text()); }
std::string general_dialog::server_two() const { return without_blanks(two_->text()); }

bool general_dialog::on_command(chui::msg_command& command) {
  // Only a button click may reach pick(): other commands can carry the same id without being a
  // choice of mode.
  if (dynamic_cast<chui::msg_bnclick*>(&command) != nullptr && pick(mode_, command.id)) return true;
  return standard_dialog::on_command(command);
}

bool general_dialog::validate(bool ok) {
  // With a timer server chosen, the date and time fields are not used, so whatever they hold is
  // accepted. The server names are not checked in either mode.
  if (!ok || !manual()) return true;
  try {
    // The date comes first, so when both fields are wrong the operator sees the date's message.
    check_date(date());
    check_time(time());
  } catch (const std::runtime_error& e) {
    chui::message_dialog::show("Error Message", e.what());
    return false;
  }
  return true;
}

acu_config_dialog::acu_config_dialog(const acu_settings& current)
    : standard_dialog("ACU Config", 72, 12), settings_(current) {
  add_label("ACU &Type", 1, 1);
  type_ = &add_edit(22, 1, 24);
  type_->set_value(current.type);
  add_label("ACU &Config", 1, 2);
  config_ = &add_edit(22, 2, 46);
  config_->set_value(current.config);
  add_label("&Frequency Band", 1, 4);
  add_radio(band_, "C-Band", 22, 4);
  add_radio(band_, "X-Band", 34, 4);
  add_radio(band_, "Ku-Band", 46, 4);
  add_radio(band_, "Ka-Band", 58, 4);
  check_index(band_, current.band < 4 ? static_cast<int>(current.band) : -1);
  add_label("&Backup Beam Support", 1, 6);
  backup_ = &add_checkbox("Enabled", 22, 6);
  backup_->set_checked(current.backup_beam != 0);
}

bool acu_config_dialog::on_command(chui::msg_command& command) {
  if (dynamic_cast<chui::msg_bnclick*>(&command) != nullptr && pick(band_, command.id)) return true;
  return standard_dialog::on_command(command);
}

bool acu_config_dialog::validate(bool ok) {
  if (!ok) return true;
  const int band = checked_index(band_);
  request r(multicommand::code::set_acu_configuration);
  r.payload().write_text(type_->text());
  r.payload().write_text(config_->text());
  r.payload().write<std::uint32_t>(band >= 0 ? static_cast<std::uint32_t>(band) : settings_.band);
  r.payload().write<std::uint32_t>(backup_->checked() ? 1 : 0);
  r.send();
  const std::string complaint = leading_small(r.next()).read_text();
  if (complaint.empty()) return true;
  chui::message_dialog::show("Error", complaint);
  return false;
}

modem_config_dialog::modem_config_dialog(ip_address address, std::uint8_t model)
    : standard_dialog("Modem Configuration", 50, 9), address_(address), model_(model) {
  add_label("Modem Type", 1, 1);
  add_radio(models_, "&MDX30", 15, 1);
  add_radio(models_, "&MDX50", 25, 1);
  add_radio(models_, "&MDX80", 35, 1);
  // Models 52, 58 and 59 map to buttons 0, 1 and 2. Another model leaves the group without a
  // choice, and -1 makes validate() keep the model it was given.
  check_index(models_, model == 52 ? 0 : model == 58 ? 1 : model == 59 ? 2 : -1);
  add_label("Modem &Address", 1, 3);
  field_ = &add_edit(16, 3, 18);
  field_->set_value(to_text(address));
}

bool modem_config_dialog::on_command(chui::msg_command& command) {
  if (dynamic_cast<chui::msg_bnclick*>(&command) != nullptr && pick(models_, command.id)) return true;
  return standard_dialog::on_command(command);
}

bool modem_config_dialog::validate(bool ok) {
  if (!ok) return true;
  // The reverse of the mapping in the constructor: button 1 gives 58. A new model needs a button,
  // a case there and an entry here, in the same position.
  static const std::uint8_t values[] = {52, 58, 59};
  address_ = parse_value<ip_address>(field_->text());
  const int chosen = checked_index(models_);
  if (chosen >= 0) model_ = values[chosen];
  return true;
}

network_dialog::network_dialog(const network_settings& current)
    : standard_dialog("Network Configuration", 46, 9), settings_(current) {
  add_label("IP &Address", 1, 1);
  address_ = &add_edit(20, 1, 18);
  address_->set_value(to_text(current.address));
  add_label("Subnet &Mask", 1, 2);
  mask_ = &add_edit(20, 2, 18);
  mask_->set_value(to_text(current.mask));
  add_label("Default &Gateway", 1, 3);
  gateway_ = &add_edit(20, 3, 18);
  gateway_->set_value(to_text(current.gateway));
}

bool network_dialog::validate(bool ok) {
  if (!ok) return true;
  // All three fields are parsed before the assignment, so an exception from one of them leaves the
  // old settings whole instead of a mix of old and new addresses.
  settings_ = {parse_value<ip_address>(address_->text()), parse_value<ip_address>(mask_->text()),
               parse_value<ip_address>(gateway_->text())};
  return true;
}

acu_poll_behavior_dialog::acu_poll_behavior_dialog(bool on_acu_failure, bool on_shoreline_hit)
    : standard_dialog("Tx Inhibit Override", 40, 7) {
  acu_ = &add_checkbox("&On ACU Failure", 2, 1);
  acu_->set_checked(on_acu_failure);
  shore_ = &add_checkbox("&On Shoreline Hit", 2, 2);
  shore_->set_checked(on_shoreline_hit);
}

factory_default_dialog::factory_default_dialog() : standard_dialog("Restore Factory Defaults", 40, 6) {
  database_ = &add_checkbox("Reset Service Database?", 2, 1);
}

// No level is preselected, which forces a deliberate choice: validate() refuses OK until one of
// the two buttons is set.
reset_dialog::reset_dialog() : standard_dialog("Reset Unit", 34, 6) {
  add_radio(levels_, "Soft", 3, 1);
  add_radio(levels_, "Hard", 14, 1);
}

bool reset_dialog::on_command(chui::msg_command& command) {
  if (dynamic_cast<chui::msg_bnclick*>(&command) != nullptr && pick(levels_, command.id)) return true;
  return standard_dialog::on_command(command);
}

bool reset_dialog::validate(bool ok) {
  if (!ok || checked_index(levels_) >= 0) return true;
  chui::message_dialog::show("Reset Type", "Please select Reset level!");
  return false;
}

handoff_mode_dialog::handoff_mode_dialog(bool automatic) : standard_dialog("Set Handoff Mode", 30, 6) {
  box_ = &add_checkbox("Automatic", 2, 1);
  box_->set_checked(automatic);
}

about_dialog::about_dialog() : standard_dialog("About", 50, 9) {
  label_stream{*this} << "Version " << version::number_and_tag();
  label_stream{*this} << "Released " << version::release_date();
  label_stream{*this} << version::notice;
  label_stream{*this} << "All Rights Reserved";
}

// Moves row_ on after each label, so the four lines of the constructor land on rows 1 to 4.
void about_dialog::add_line(const std::string& text) { add_label(text, 2, row_++, 44); }

}  // namespace kvnd
