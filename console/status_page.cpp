#include "console/status_page.h"

#include "common/mcmd/catalogue.h"
#include "console/chui/application.h"
#include "console/command_client.h"
#include "console/messages.h"
#include "console/status_thread.h"

namespace kvnd {

namespace {

constexpr unsigned up_time_timer = 0;
constexpr unsigned second = 1000;
constexpr int caption_x = 2;
constexpr int value_x = 22;
constexpr int first_row = 2;

// Indexes values_, while captions are placed by position, so this order, the order of captions and
// row_count must change together.
enum row { transmit, position, heading, handoff, stealth, last_poll, acu, modem, up_time, skm };

const char* const captions[] = {
    "Transmit Status :", "Last Position :", "Heading Position :", "Handoff Mode :",   "Stealth Mode :",
    "Last Poll :",       "Acu Status :",    "Modem Status :",     "System Up Time :", "Managing SKM :"};

}  // namespace

status_page_base::status_page_base(chui::window* main, std::string caption) : base_page(main, std::move(caption)) {
  add_button("E&xit", 2, 0, id_exit);
  add_button("&Refresh", 10, 0, id_refresh);
  automatic_ = std::make_unique<chui::checkbox>(this, "&Automatic", 21, 0, id_automatic);
  add_button("Rese&t", 37, 0, id_reset);
}

bool status_page_base::on_command(chui::msg_command& command) {
  // The base class gets the first look at a command; the ids below matter only if it declines.
  if (base_page::on_command(command)) return true;
  if (dynamic_cast<chui::msg_bnclick*>(&command) == nullptr) return false;
  switch (command.id) {
    case id_refresh:
      guarded("Refresh Failed!", [&] { refresh(true); });
      return true;
    case id_automatic:
      guarded("Enable Automatic Refresh Failed!", [&] { set_automatic(automatic_->checked()); });
      return true;
    case id_reset:
      guarded("Reset stats Failed!", [&] { reset(); });
      return true;
    default:
      return false;
  }
}

unit_status_page::unit_status_page(chui::window* main) : status_page_base(main, "Unit Status") {
  for (std::size_t i = 0; i < row_count; ++i) {
    const int y = first_row + 2 * static_cast<int>(i);
    captions_[i] =
        std::make_unique<chui::label>(this, captions[i], chui::rect_at(caption_x, y, value_x - caption_x, 1));
    values_[i] = std::make_unique<chui::label>(this, "", chui::rect_at(value_x, y, 80 - value_x, 1), 0, true);
  }
  if (status_registry::instance().automatic_remembered()) {
    automatic_->set_checked(true);
    set_automatic(true);
  }
  app().post_message(this, new msg_first_read);
}

unit_status_page::~unit_status_page() {
  // Leaving the page keeps the remembered choice for the next one.
  status_registry::instance().unregister_full_status(this);
}

bool unit_status_page::automatic_on() const {
  return status_registry::instance().is_registered(const_cast<unit_status_page*>(this));
}

void unit_status_page::set_automatic(bool on) {
  status_registry& registry = status_registry::instance();
  if (on) {
    // Registration comes first because it can be refused. The throw then leaves the timer, the
    // remembered choice and take_up_time_ as they were.
    if (!registry.register_full_status(this)) throw std::runtime_error("another page refreshes automatically");
    app().set_timer(this, up_time_timer, second, true);
    registry.remember_automatic(true);
  } else if (automatic_on()) {
    app().kill_timer(this, up_time_timer);
    registry.unregister_full_status(this);
    registry.remember_automatic(false);
  }
  // After a switch the next posted update brings the engine's up time, which the local count then
  // continues from.
  take_up_time_ = true;
}

// The fetch finishes before show begins, so a failed request leaves the old texts on the screen.
void unit_status_page::refresh(bool full) { show(fetch_full_status(), full); }

void unit_status_page::reset() {
  request r(multicommand::code::clear_poll_statistics);
  r.send();
  r.status_result();
  refresh(true);
}

bool unit_status_page::handle_message(chui::msg& m) {
  if (auto* s = dynamic_cast<msg_full_status*>(&m)) {
    // Normally false here, so that routine updates leave the seconds to on_timer; true once after
    // set_automatic.
    show(s->status, take_up_time_);
    return true;
  }
  if (dynamic_cast<msg_first_read*>(&m) != nullptr) {
    guarded("Refresh Failed!", [&] { refresh(true); });
    return true;
  }
  return status_page_base::handle_message(m);
}

bool unit_status_page::on_timer(unsigned id) {
  if (id != up_time_timer) return false;
  // Counts locally without a request; the next full reading replaces the value.
  ++up_time_;
  show_up_time();
  return true;
}

void unit_status_page::show_up_time() { values_[up_time]->set_label(up_time_text(up_time_)); }

void unit_status_page::show(const full_status& s, bool with_up_time) {
  const status_report& r = s.report;
  values_[transmit]->set_label(transmit_text(r.transmit));
  values_[position]->set_label(last_position_text(r));
  values_[heading]->set_label(heading_text(r.heading));
  values_[handoff]->set_label(r.automatic ? "Automatic" : "Manual");
  values_[stealth]->set_label(r.stealth ? "Enabled" : "Disabled");
  values_[last_poll]->set_label(utc_text(r.last_poll));
  values_[acu]->set_label(poll_text(s.acu));
  values_[modem]->set_label(poll_text(s.modem));
  values_[skm]->set_label(managing_skm_text(r.skm_address, r.skm_value));
  // Without the up time, the other rows are already updated and the running count goes on
  // undisturbed.
  if (!with_up_time) return;
  up_time_ = r.seconds_running;
  show_up_time();
  take_up_time_ = false;
  // The counter's seconds start again from this reading.
  if (automatic_on()) app().set_timer(this, up_time_timer, second, true);
}

}  // namespace kvnd
