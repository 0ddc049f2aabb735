/*
 * Builds the main, configuration and operations menus and runs the action behind each button. A
 * click reaches the page's on_command, which maps the button id to a navigation or to one of the
 * local functions, each wrapped in guarded with its own error caption. A typical setting function
 * reads the present value from the daemon, shows it in a modal dialog, and sends a set command
 * only when the dialog closes with ok. Each request object carries one command, so reading and
 * writing use separate ones.
 */
#include "console/menu_pages.h"

#include <type_traits>

#include "common/mcmd/catalogue.h"
#include "console/chui/message_dialog.h"
#include "console/command_client.h"
#include "console/dialogs.h"
#include "console/status_report.h"

namespace kvnd {

namespace {

namespace code = multicommand::code;

// The fixed geometry the menus are laid out for.
constexpr int menu_width = 80;
constexpr int menu_height = 24;
// Each button takes two screen rows, which gives 24 / 2 - 2 = 10 buttons in a column.
constexpr int rows_per_column = menu_height / 2 - 2;

bool clicked(const chui::msg_command& command) { return dynamic_cast<const chui::msg_bnclick*>(&command) != nullptr; }

bool confirmed(const std::string& caption, const std::string& text) {
  return chui::message_dialog::show(caption, text, chui::message_dialog::yes_no) == chui::message_dialog::answer_yes;
}

// Sends one command with the given payload writer; the command has no result.
template <class Write>
void send_setting(std::uint8_t code, Write&& write) {
  // The writer fills the payload before the send. The reply is then taken and handed to no_result,
  // so the function does not return straight after sending.
  request r(code);
  write(r.payload());
  r.send();
  no_result(r.next());
}

// --- Configuration menu ---

void configure_acu() {
  request r(code::read_acu_configuration);
  r.send();
  // The reads follow the reply's layout: two texts, then two 32-bit words.
  io::packet::input_stream in = leading_small(r.next());
  acu_settings current;
  current.type = in.read_text();
  current.config = in.read_text();
  current.band = in.read<std::uint32_t>();
  current.backup_beam = in.read<std::uint32_t>();
  acu_config_dialog d(current);
  d.do_modal();  // the dialog sends the settings itself
}

void configure_modem() {
  request r(code::read_modem_address_and_model);
  r.send();
  io::packet::input_stream in = r.status_result();
  // The address comes before the model, and the set command below writes them in the same order.
  const ip_address address{in.read<std::uint32_t>()};
  const auto model = in.read<std::uint8_t>();
  modem_config_dialog d(address, model);
  // Leaving the dialog any other way returns before a set command is built, so the unit keeps its
  // settings. The other setting functions that test for ok follow the same rule.
  if (d.do_modal() != standard_dialog::ok) return;
  send_setting(code::set_modem_address_and_model, [&](io::packet::output_stream& out) {
    out.write<std::uint32_t>(d.address().value);
    out.write<std::uint8_t>(d.model());
  });
}

void configure_network() {
  request r(code::read_network_configuration_alias);
  r.send();
  // The expected 12 bytes are three 32-bit words: address, mask and gateway. A field added to the
  // reads needs this size changed with it.
  io::packet::input_stream in = sized(r.next(), 12);
  network_settings current;
  current.address.value = in.read<std::uint32_t>();
  current.mask.value = in.read<std::uint32_t>();
  current.gateway.value = in.read<std::uint32_t>();
  network_dialog d(current);
  if (d.do_modal() != standard_dialog::ok) return;
  send_setting(code::set_network_configuration, [&](io::packet::output_stream& out) {
    out.write<std::uint32_t>(d.settings().address.value);
    out.write<std::uint32_t>(d.settings().mask.value);
    out.write<std::uint32_t>(d.settings().gateway.value);
  });
}

// A 32-bit value read with one code and set with another.
template <class T>
void configure_word(std::uint8_t read_code, std::uint8_t set_code, const char* caption, const char* label) {
  request r(read_code);
  r.send();
  // Brace initialization lets one line serve both uses, a plain unsigned int and an ip_address
  // wrapping the word. The size 4 is that single 32-bit value.
  T value{sized(r.next(), 4).read<std::uint32_t>()};
  edit_value_dialog<T, 18u> d(caption, label, value);
  if (d.do_modal() != standard_dialog::ok) return;
  std::uint32_t word = 0;
  // The branch must be chosen at compile time: an unsigned int has no value member, so an ordinary
  // if would not compile for it.
  if constexpr (std::is_same_v<T, ip_address>) {
    word = d.value().value;
  } else {
    word = d.value();
  }
  send_setting(set_code, [&](io::packet::output_stream& out) { out.write<std::uint32_t>(word); });
}

void configure_shoreline() {
  request r(code::read_default_shoreline_distance);
  r.send();
  // The distance travels as a double in both directions, so the set command must write a double as
  // well.
  const double threshold = r.status_result().read<double>();
  edit_value_dialog<double, 18u> d("Shoreline Default", "&Threshold (Km)", threshold);
  if (d.do_modal() != standard_dialog::ok) return;
  send_setting(code::set_default_shoreline_distance,
               [&](io::packet::output_stream& out) { out.write<double>(d.value()); });
}

void change_password() {
  password_dialog d;
  if (d.do_modal() != standard_dialog::ok) return;
  request r(code::set_administrator_password);
  // Only the new password is sent. The request is made after the dialog is accepted, so cancelling
  // sends nothing at all.
  r.payload().write_text(d.password());
  r.send();
  sized(r.next(), 4);  // the tool's status, not shown
}

void time_and_date() {
  request r(code::read_time_settings);
  r.send();
  io::packet::input_stream in = leading_small(r.next());
  // This flag decides what the two texts after it mean: date and time when set by hand, otherwise
  // the two servers. The dialog receives all three values and sorts them out.
  const bool manual = in.read<std::uint8_t>() != 0;
  const std::string one = in.read_text();
  const std::string two = in.read_text();
  general_dialog d(manual, one, two);
  if (d.do_modal() != standard_dialog::ok) return;
  request set(code::set_time_settings);
  set.payload().write<std::uint8_t>(d.manual() ? 1 : 0);
  // The two texts use the same slots for both modes, so each must be chosen by the same flag that
  // was written before them. In manual mode the slots hold date, then time; otherwise server one,
  // then server two.
  set.payload().write_text(d.manual() ? d.date() : d.server_one());
  set.payload().write_text(d.manual() ? d.time() : d.server_two());
  set.send();
  sized(set.next(), 4);
}

bool read_flag(std::uint8_t code) {
  request r(code);
  r.send();
  return r.status_result().read<bool>();
}

// Counterpart of read_flag. It takes the status result even though there is no value to return, so
// the exchange is finished before the next request starts.
void write_flag(std::uint8_t code, bool value) {
  request r(code);
  r.payload().write<bool>(value);
  r.send();
  r.status_result();
}

// The two flags have separate commands but share one dialog. Both are read before it opens and
// both are written after ok, changed or not. If the second write throws, the first has already
// been sent.
void tx_inhibit_override() {
  const bool on_acu_failure = read_flag(code::read_tx_inhibit_on_acu_poll_failure);
  const bool on_shoreline_hit = read_flag(code::read_tx_inhibit_on_shoreline_hit);
  acu_poll_behavior_dialog d(on_acu_failure, on_shoreline_hit);
  if (d.do_modal() != standard_dialog::ok) return;
  write_flag(code::set_tx_inhibit_on_acu_poll_failure, d.on_acu_failure());
  write_flag(code::set_tx_inhibit_on_shoreline_hit, d.on_shoreline_hit());
}

// Sends a bare operation number after a yes. The configuration menu uses 0 for save and 1 for
// revert; the factory reset sends operation 2 itself because it needs more payload.
void configuration(std::uint32_t operation, const char* question) {
  if (!confirmed("Are you sure?", question)) return;
  send_setting(code::configuration, [&](io::packet::output_stream& out) { out.write<std::uint32_t>(operation); });
}

void factory_defaults() {
  factory_default_dialog d;
  if (d.do_modal() != standard_dialog::ok) return;
  const bool database = d.reset_database();
  // The second question names what will be lost, based on the choice made in the first dialog, so
  // the choice has to be read before asking.
  if (!confirmed("Restore Factory Defaults", database ? "Active configuration and service database will be reset."
                                                      : "Active configuration will be reset.")) {
    return;
  }
  send_setting(code::configuration, [&](io::packet::output_stream& out) {
    // The operation word is followed by two bytes, of which the second says whether the service
    // database is reset too.
    out.write<std::uint32_t>(2);
    out.write<std::uint8_t>(1);
    out.write<std::uint8_t>(database ? 1 : 0);
  });
}

// --- Operations menu ---

void reset_unit() {
  reset_dialog d;
  if (d.do_modal() != standard_dialog::ok) return;
  // The dialog only picks the level; nothing is sent until this second question is answered with
  // yes.
  if (!confirmed("Are you sure?", "This command will reset TARV !")) return;
  send_setting(code::reset_by_value, [&](io::packet::output_stream& out) { out.write<std::uint32_t>(d.level()); });
}

void handoff_mode() {
  request r(code::read_automatic_handoff);
  r.send();
  // The current mode is the dialog's starting value, so accepting it unchanged sends the same mode
  // back.
  const bool automatic = r.status_result().read<bool>();
  handoff_mode_dialog d(automatic);
  if (d.do_modal() != standard_dialog::ok) return;
  send_setting(code::set_automatic_handoff, [&](io::packet::output_stream& out) { out.write<bool>(d.automatic()); });
}

void stealth_mode() {
  request r(code::status_report);
  r.send();
  // The present setting is taken from the full status report, of which only this field is used.
  const bool stealth = read_status_report(r.status_result()).stealth;
  edit_value_dialog<bool, 12u> d("Stealth Mode", "&Enabled", stealth);
  if (d.do_modal() != standard_dialog::ok) return;
  send_setting(code::set_stealth_mode, [&](io::packet::output_stream& out) { out.write<bool>(d.value()); });
}

}  // namespace

// Fills the left column from top to bottom, then the right one. Entry 0 lands at (2, 1), entry 9
// at (2, 19), and entry 10 starts the right column at (40, 1). There is no third column: later
// entries would run on down the right one.
chui::point menu_position(int r) {
  if (r < rows_per_column) return {2, 2 * r + 1};
  return {menu_width / 2, 2 * (r - rows_per_column) + 1};
}

menu_page::menu_page(chui::window* main, std::string caption, const std::vector<menu_item>& items)
    : base_page(main, std::move(caption)) {
  for (std::size_t r = 0; r < items.size(); ++r) {
    // The place on the screen comes from the item's index alone. Its id plays no part, so items
    // can be reordered without touching the handlers.
    const chui::point at = menu_position(static_cast<int>(r));
    add_button(items[r].caption, at.x, at.y, items[r].id);
  }
}

// The ids here must match the cases in on_command below. Exit has no case there, as base_page sees
// the command before the switch does.
main_page::main_page(chui::window* main)
    : menu_page(
          main, "Main Menu",
          {{"&Configuration", 256}, {"&Status", 512}, {"&Operations", 768}, {"&About", 1024}, {"E&xit", id_exit}}) {}

bool main_page::on_command(chui::msg_command& command) {
  if (base_page::on_command(command)) return true;
  // Commands other than button clicks are left unhandled, even if their id equals one of the
  // menu's.
  if (!clicked(command)) return false;
  switch (command.id) {
    case 256:
      guarded("Cannot navigate!", [&] { navigate("configpage"); });
      break;
    case 512:
      guarded("Cannot navigate!", [&] { navigate("statuspage"); });
      break;
    case 768:
      guarded("Cannot navigate!", [&] { navigate("operationspage"); });
      break;
    case 1024:
      // This lambda captures nothing, as the dialog needs no page; the navigation lambdas capture
      // because navigate is called on the page.
      guarded("Error Occured!", [] {
        about_dialog d;
        d.do_modal();
      });
      break;
    default:
      // An unknown id reports the command as not handled, while a known one returns true whether
      // or not its dialog was accepted.
      return false;
  }
  return true;
}

// Twelve items overflow the first column: "&Save" is the tenth and last on the left, and "Rever&t"
// and "&Reset" stand on the right. The ids are the case labels of on_command, so the two lists
// have to change together.
config_page::config_page(chui::window* main)
    : menu_page(main, "Configuration Menu",
                {{"&ACU", 0},
                 {"&Modem", 1},
                 {"&Network Interface", 2},
                 {"Network &Identifier", 3},
                 {"&SKM Multicast Address", 4},
                 {"Set S&horeline Default", 5},
                 {"Change &Password", 6},
                 {"&Time/Date Settings", 7},
                 {"Tx &Inhibit Override", 8},
                 {"&Save", 9},
                 {"Rever&t", 10},
                 {"&Reset", 11}}) {}

bool config_page::on_command(chui::msg_command& command) {
  if (base_page::on_command(command)) return true;
  if (!clicked(command)) return false;
  switch (command.id) {
    case 0:
      // Functions without parameters go to guarded directly; those that need arguments are wrapped
      // in a lambda.
      guarded("Configure ACU Failed!", configure_acu);
      break;
    case 1:
      guarded("Configure Modem Failed!", configure_modem);
      break;
    case 2:
      guarded("Configure Network Failed!", configure_network);
      break;
    case 3:
      guarded("Configure Network Id Failed!", [] {
        // The template argument picks the kind of entry: a plain number here, an address for the
        // multicast group below. Both travel as one 32-bit word.
        configure_word<unsigned int>(code::read_management_network_identifier, code::set_management_network_identifier,
                                     "Configure Network Identifier", "Network &Identifier");
      });
      break;
    case 4:
      guarded("Configure SKM Multicast Failed!", [] {
        configure_word<ip_address>(code::read_management_multicast_group, code::set_management_multicast_group,
                                   "Configure SKM Multicast", "Multicast &Address");
      });
      break;
    case 5:
      guarded("Set Shoreline Default Failed !!", configure_shoreline);
      break;
    case 6:
      guarded("Change Password Failed!", change_password);
      break;
    case 7:
      guarded("Time/Date Setup Failed!", time_and_date);
      break;
    case 8:
      guarded("Tx Inhibit Override edit failed!", tx_inhibit_override);
      break;
    case 9:
      // The operation number and the question belong together: 0 goes with making changes
      // permanent, 1 with discarding them.
      guarded("Failed to save config!", [] { configuration(0, "This will make any changes permanent!"); });
      break;
    case 10:
      guarded("Failed to revert config!", [] { configuration(1, "This will erase any changes since the last save!"); });
      break;
    case 11:
      guarded("Factory Default Failed!", factory_defaults);
      break;
    default:
      return false;
  }
  return true;
}

// The items are listed in display order, which differs from id order: the service area has id 5
// but stands third, and the reset has id 0 but stands last.
operations_page::operations_page(chui::window* main)
    : menu_page(main, "Operations Menu",
                {{"Set &Handoff Mode", 1},
                 {"Set &Stealth Mode", 2},
                 {"View Service &Area", 5},
                 {"View &Event Log", 3},
                 {"View &Tracking Log", 4},
                 {"&Reset TARV", 0}}) {}

bool operations_page::on_command(chui::msg_command& command) {
  if (base_page::on_command(command)) return true;
  if (!clicked(command)) return false;
  switch (command.id) {
    case 0:
      guarded("Failed to restart system!", reset_unit);
      break;
    case 1:
      guarded("Failed to change handoff mode!", handoff_mode);
      break;
    case 2:
      guarded("Failed to change stealth mode!", stealth_mode);
      break;
    case 3:
      // The name must be one that make_page knows, since navigation goes by text and a misspelled
      // name is found only at run time.
      guarded("Command failed !", [&] { navigate("eventlog"); });
      break;
    case 4:
      guarded("Command failed !", [&] { navigate("trackinglog"); });
      break;
    case 5:
      guarded("Command failed !", [&] { navigate("serviceareas"); });
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace kvnd
