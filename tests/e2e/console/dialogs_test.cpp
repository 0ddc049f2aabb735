// The configuration and operations dialogs of tarvc in a real terminal
// against the real tarvd: each writes its values through the daemon and an
// independent command reads them back; validation messages keep their
// dialog open; confirmations guard what cannot be undone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/mcmd/catalogue.h"
#include "tests/e2e/console/tmux_console.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

bytes u32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
bytes with_length(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + text(s); }

// A console at the main menu of a fresh unit.
class console_dialogs : public testing::Test {
 protected:
  // "Tx off" belongs to the status line, so that line has been filled in before a test presses its
  // first key.
  void SetUp() override { ASSERT_TRUE(console.wait_for("Tx off")); }
  void TearDown() override { EXPECT_EQ(console.errors(), ""); }

  // Opens a menu page from the main menu ("c" or "o") and presses its item
  // by accelerator, or by moving down from the first item.
  void menu_item(const std::string& page, const std::string& accelerator) {
    to_menu(page);
    console.key(accelerator);
  }
  void menu_item(const std::string& page, int index) {
    // Index 0 is the item selected when the page opens, so 8 means eight times Down and then
    // Enter, on the ninth item.
    to_menu(page);
    std::vector<std::string> downs(static_cast<std::size_t>(index), "Down");
    downs.push_back("Enter");
    console.keys(downs);
  }
  void to_menu(const std::string& page) {
    // Works from the main menu or from a page directly below it, since it presses Escape at most
    // once. On the main menu itself Escape would bring up the log-out question, so the title row
    // is checked first.
    if (console.row(0).find("Main Menu") != 0) {
      console.key("Escape");
      ASSERT_TRUE(console.wait_for("<About>"));
    }
    console.key(page);
    ASSERT_TRUE(console.wait_for(page == "c" ? "Configuration Menu" : "Operations Menu"));
  }
  // Waits for a box and answers it.
  void answer(const std::string& text, const std::string& key) {
    ASSERT_TRUE(console.wait_for(text));
    console.key(key);
    ASSERT_TRUE(console.wait_until([&](const std::string& s) { return s.find(text) == std::string::npos; }));
  }
  // The dialog's caption stands in its top border.
  bool dialog_open(const std::string& caption) { return console.wait_for("┤" + caption + "├"); }
  // The caption is searched together with its border signs, so the same words elsewhere on the
  // screen do not count as an open dialog.
  void dialog_closed(const std::string& caption) {
    const std::string framed = "┤" + caption + "├";
    ASSERT_TRUE(console.wait_until([&](const std::string& s) { return s.find(framed) == std::string::npos; }));
  }

  // A modem that is configured but absent must not hold the daemon up.
  static unit_options quick_modem_timeouts() {
    unit_options options;
    options.defaults = {"MCMD-RETRY-COUNT=1", "MCMD-RETRY-DELAY=100"};
    return options;
  }
  // The console needs the unit's pid, so the unit is declared first; it is also destroyed last,
  // after the console.
  unit u{quick_modem_timeouts()};
  tmux_console console{u.pid(), 80, 24};
};

TEST_F(console_dialogs, configuration_values_round_trip_through_the_daemon) {
  // Modem: MDX80 at 10.1.2.3.
  menu_item("c", "m");
  ASSERT_TRUE(dialog_open("Modem Configuration"));
  EXPECT_THAT(console.screen(), HasSubstr("(*) MDX50"));
  console.keys({"Tab", "Tab", "Space", "Tab"});
  console.type("10.1.2.3");
  console.keys({"Tab", "Enter"});
  dialog_closed("Modem Configuration");
  EXPECT_EQ(to_hex(u.call(code::read_modem_address_and_model)), to_hex(hex("00 0A 01 02 03 3B")));

  // Network identifier, multicast group, shoreline default.
  menu_item("c", "i");
  ASSERT_TRUE(dialog_open("Configure Network Identifier"));
  console.type("4660");
  console.keys({"Tab", "Enter"});
  dialog_closed("Configure Network Identifier");
  EXPECT_EQ(to_hex(u.call(code::read_management_network_identifier)), to_hex(hex("00 00 12 34")));

  menu_item("c", "s");
  ASSERT_TRUE(dialog_open("Configure SKM Multicast"));
  console.type("239.1.2.3");
  console.keys({"Tab", "Enter"});
  dialog_closed("Configure SKM Multicast");
  EXPECT_EQ(to_hex(u.call(code::read_management_multicast_group)), to_hex(hex("EF 01 02 03")));

  menu_item("c", "h");
  ASSERT_TRUE(dialog_open("Shoreline Default"));
  EXPECT_THAT(console.screen(), HasSubstr("Threshold (Km) [10"));
  console.type("12.5");
  console.keys({"Tab", "Enter"});
  dialog_closed("Shoreline Default");
  EXPECT_EQ(to_hex(u.call(code::read_default_shoreline_distance)),
            to_hex(hex("00 00 00 00 00 00 00 29 40")));  // 12.5, little-endian

  // A value that does not parse: the action's failure box.
  menu_item("c", "i");
  ASSERT_TRUE(dialog_open("Configure Network Identifier"));
  console.type("12x");
  console.keys({"Tab", "Enter"});
  ASSERT_TRUE(console.wait_for("Configure Network Id Failed!"));
  answer("Invalid data failed to parse", "Enter");
  EXPECT_EQ(to_hex(u.call(code::read_management_network_identifier)), to_hex(hex("00 00 12 34")));

  // Both transmit inhibits, each with its own command.
  menu_item("c", 8);
  ASSERT_TRUE(dialog_open("Tx Inhibit Override"));
  EXPECT_THAT(console.screen(), HasSubstr("[*] On ACU Failure"));
  console.keys({"Space", "Tab", "Tab", "Enter"});
  dialog_closed("Tx Inhibit Override");
  EXPECT_EQ(to_hex(u.call(code::read_tx_inhibit_on_acu_poll_failure)), to_hex(hex("00 00")));
  EXPECT_EQ(to_hex(u.call(code::read_tx_inhibit_on_shoreline_hit)), to_hex(hex("00 01")));

  // The ACU: a type the daemon refuses keeps the dialog open.
  menu_item("c", "a");
  ASSERT_TRUE(dialog_open("ACU Config"));
  expect_screen(console, "acu_config_80x24.txt", 1);  // the status line varies
  console.type("bogus");
  console.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Enter"});
  answer("Invalid ACU type!", "Enter");
  ASSERT_TRUE(dialog_open("ACU Config"));
  console.keys({"BTab", "BTab", "BTab", "BTab", "BTab", "BTab", "BTab"});
  console.type("seatel");
  console.key("Tab");
  console.type("tcp 127.0.0.1 4001");
  console.keys({"Tab", "Tab", "Tab", "Space", "Tab", "Tab", "Space", "Tab", "Enter"});
  dialog_closed("ACU Config");
  EXPECT_EQ(to_hex(u.call(code::read_acu_configuration)),
            to_hex(with_length("seatel") + with_length("tcp 127.0.0.1 4001") + u32(2) + u32(1)));

  // The network settings restart the system manager.
  const std::size_t starts = u.count_calls("killntp.sh");
  menu_item("c", "n");
  ASSERT_TRUE(dialog_open("Network Configuration"));
  console.key("Tab");
  console.type("255.255.0.0");
  console.key("Tab");
  console.type("10.78.1.254");
  console.keys({"Tab", "Enter"});
  dialog_closed("Network Configuration");
  u.wait_restarted(starts);
  EXPECT_EQ(to_hex(u.call(code::read_network_configuration_alias)),
            to_hex(u32(u.address().value()) + hex("FF FF 00 00 0A 4E 01 FE")));
}

// A controller on a serial line: a speed the line cannot take is refused by
// name and keeps the dialog open; the corrected line is taken and shows
// again when the dialog opens next.
TEST_F(console_dialogs, the_acu_dialog_takes_and_shows_a_serial_line) {
  const std::string device = u.state().file("ttyACU");  // not there: the polls fail, the setting stands
  menu_item("c", "a");
  ASSERT_TRUE(dialog_open("ACU Config"));
  console.type("seatel");
  console.key("Tab");
  console.type("serial " + device + ":96000 250 | novalidate");
  console.keys({"Tab", "Tab", "Tab", "Space", "Tab", "Tab", "Space", "Tab", "Enter"});
  answer("Invalid baud rate", "Enter");
  ASSERT_TRUE(dialog_open("ACU Config"));
  console.keys({"BTab", "BTab", "BTab", "BTab", "BTab", "BTab"});
  const std::string config = "serial " + device + ":19200:7E1 250 | novalidate";
  console.type(config);
  console.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Enter"});
  dialog_closed("ACU Config");
  EXPECT_EQ(to_hex(u.call(code::read_acu_configuration)),
            to_hex(with_length("seatel") + with_length(config) + u32(2) + u32(1)));

  menu_item("c", "a");
  ASSERT_TRUE(dialog_open("ACU Config"));
  EXPECT_THAT(console.screen(), HasSubstr("[serial " + device + ":19200:"));
  console.key("Escape");
  dialog_closed("ACU Config");
}

TEST_F(console_dialogs, password_and_date_rules_keep_their_dialog_open) {
  struct password_case {
    const char* first;
    const char* second;
    const char* message;
  };
  const password_case refused[] = {
      {"abc123", "abc124", "Passwords don't match!"},
      {"ab1", "ab1", "Password must be atleast 6 characters long!"},
      {"abcdef", "abcdef", "Password must have either upper/lower case or digits/characters combination!"},
      {"123456", "123456", "Password must have either upper/lower case or digits/characters combination!"},
  };
  menu_item("c", "p");
  ASSERT_TRUE(dialog_open("Change Password"));
  for (const password_case& c : refused) {
    SCOPED_TRACE(c.message);
    console.type(c.first);
    console.key("Tab");
    console.type(c.second);
    console.keys({"Tab", "Enter"});
    ASSERT_TRUE(console.wait_for(c.message));
    EXPECT_THAT(console.screen(), Not(HasSubstr(c.first))) << "passwords show as stars";
    answer(c.message, "Enter");
    ASSERT_TRUE(dialog_open("Change Password"));
    console.keys({"BTab", "BTab"});
  }
  console.type("abc123");
  console.key("Tab");
  console.type("abc123");
  console.keys({"Tab", "Enter"});
  dialog_closed("Change Password");
  ASSERT_TRUE(eventually([&] { return u.count_calls("chpasswd") > 0; }));
  EXPECT_THAT(u.tool_calls(), Contains("chpasswd <[admin:abc123]"));

  struct date_case {
    const char* date;
    const char* time;
    const char* message;
  };
  const date_case wrong[] = {
      {"1/14/2026", "10:20:30", "invalid format"}, {"12/14/2100", "10:20:30", "out of range"},
      {"12/14/2011", "10:20:30", "out of range"},  {"12/1x/2026", "10:20:30", "not digit"},
      {"12/14", "10:20:30", "Invalid Year"},       {"12/14/2026", "24:00:00", "out of range"},
      {"12/14/2026", "10:20", "Invalid Second"},
  };
  menu_item("c", "t");
  ASSERT_TRUE(dialog_open("Time/Date Settings"));
  EXPECT_THAT(console.screen(), HasSubstr("(*) Use Timer Server"));
  console.keys({"Space", "Tab", "Tab"});
  for (const date_case& c : wrong) {
    SCOPED_TRACE(c.date + std::string(" ") + c.time);
    console.type(c.date);
    console.key("Tab");
    console.type(c.time);
    console.keys({"Tab", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(console.wait_for("Error Message"));
    answer(c.message, "Enter");
    ASSERT_TRUE(dialog_open("Time/Date Settings"));
    console.keys({"BTab", "BTab", "BTab", "BTab"});
  }
  console.type("12/14/2026");
  console.key("Tab");
  console.type("10:20:30");
  console.keys({"Tab", "Tab", "Tab", "Enter"});
  dialog_closed("Time/Date Settings");
  ASSERT_TRUE(eventually([&] { return u.count_calls("hwclock") >= 2; }));
  EXPECT_THAT(u.tool_calls(), Contains("hwclock [--set] [--date] [12/14/2026 10:20:30] [--localtime]"));
  EXPECT_EQ(u.call(code::read_time_settings).at(0), 1) << "manual time";

  // Back to the time servers, blanks taken out of their names.
  menu_item("c", "t");
  ASSERT_TRUE(console.wait_for("(*) Manual"));
  console.keys({"Tab", "Space", "Tab", "Tab", "Tab"});
  console.type(" ntp.example.org ");
  console.keys({"Tab", "Tab", "Enter"});
  dialog_closed("Time/Date Settings");
  EXPECT_EQ(to_hex(u.call(code::read_time_settings)),
            to_hex(hex("00") + with_length("ntp.example.org") + with_length("")));
}

TEST_F(console_dialogs, save_revert_factory_defaults_and_the_operations) {
  u.call(code::set_management_network_identifier, u32(77));
  menu_item("c", 9);  // &Save
  answer("This will make any changes permanent!", "y");
  ASSERT_TRUE(eventually([&] {
    return read_file(u.state().file("tarvd-active.conf")).find("MANAGEMENT-NETWORK-IDENTIFIER#0=77\r\n") !=
           std::string::npos;
  }));

  u.call(code::set_management_network_identifier, u32(5));
  menu_item("c", 10);  // Rever&t
  answer("This will erase any changes since the last save!", "n");
  EXPECT_EQ(to_hex(u.call(code::read_management_network_identifier)), to_hex(u32(5))) << "No changes nothing";
  menu_item("c", 10);
  answer("This will erase any changes since the last save!", "y");
  EXPECT_EQ(to_hex(u.call(code::read_management_network_identifier)), to_hex(u32(77)));

  menu_item("c", "r");
  ASSERT_TRUE(dialog_open("Restore Factory Defaults"));
  console.keys({"Tab", "Enter"});
  answer("Active configuration will be reset.", "y");
  EXPECT_EQ(to_hex(u.call(code::read_management_network_identifier)), to_hex(u32(0)));
  EXPECT_THAT(u.event_texts(), Contains("Active configuration reset to factory defaults"));

  // Operations: handoff mode and stealth mode.
  menu_item("o", "h");
  ASSERT_TRUE(console.wait_for("[*] Automatic"));
  console.keys({"Space", "Tab", "Enter"});
  dialog_closed("Set Handoff Mode");
  EXPECT_EQ(u.call(code::read_automatic_handoff).at(1), 0) << "manual handoff";

  menu_item("o", "s");
  ASSERT_TRUE(console.wait_for("[ ] Enabled"));
  console.keys({"Space", "Tab", "Enter"});
  dialog_closed("Stealth Mode");
  EXPECT_THAT(u.event_texts(), testing::Contains(HasSubstr("Stealth mode enabled from host 127.0.0.1")));

  // Reset: a level must be chosen, then confirmed.
  menu_item("o", "r");
  ASSERT_TRUE(dialog_open("Reset Unit"));
  console.keys({"Tab", "Tab", "Enter"});
  ASSERT_TRUE(console.wait_for("Reset Type"));
  answer("Please select Reset level!", "Enter");
  console.keys({"BTab", "Space", "Tab", "Enter"});
  answer("This command will reset TARV !", "y");
  ASSERT_TRUE(eventually([&] { return u.count_calls("shutdown") > 0; }));
  EXPECT_THAT(u.tool_calls(), Contains("shutdown [-r] [now]"));
}

}  // namespace
