// tarvd as a sandboxed unit: the system manager's commands byte for byte,
// the tools it runs (recorded by the stubs), restarts, resets and LAN
// discovery, over a real link from another network namespace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "daemon/params/factory_settings.h"
#include "tests/support/bytes.h"
#include "tests/support/main_loop.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Most significant byte first, as the commands carry numbers and addresses: 0x0A4E0009 becomes 0A
// 4E 00 09, which is also 10.78.0.9. Each cast keeps just the low eight bits of the shifted value.
bytes u32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
bytes ip(const net::ipv4& a) { return u32(a.value()); }
// A four-byte length, then the characters with no terminator. "ntp1.example" starts with 00 00 00
// 0C, and an empty string is four zero bytes and nothing more.
bytes with_length(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + text(s); }

// Every datagram the unit's restart re-runs: the time configuration.
std::size_t restarts(const unit& u) { return u.count_calls("killntp.sh") - 1; }

// gtest builds a new fixture for each test, so every test has a freshly started unit of its own.
// That is why event lists can be matched whole, beginning with "Started.", and tool calls counted
// from a known start.
class system_manager : public testing::Test {
 protected:
  unit u;
};

TEST_F(system_manager, reading_commands_answer_byte_for_byte) {
  // Address, subnet mask, gateway, four bytes each. The gateway is the test's end of the link.
  const bytes network = ip(u.address()) + hex("FF FF FF 00") + ip(u.peer_address());
  struct command_case {
    const char* name;
    std::uint8_t code;
    bytes result;
  };
  // The payloads are spelled out so that a change of layout shows. The time settings are one mode
  // byte and two empty strings with their lengths, 1 + 4 + 4 = 9 zero bytes. The last byte of the
  // identity is the low byte of the network identifier, still zero here. 0xDB is the 219 named in
  // the refusal, whose text follows a first byte of 80.
  const command_case cases[] = {
      {"network", code::read_network_configuration, network},
      {"network_second_code", code::read_network_configuration_alias, network},
      {"identity", code::identity, text("TARV") + bytes(20, 0) + hex("80 05 01 00")},
      {"version", code::version, hex("80 05 01 01 01")},
      {"version_level", code::version_level, hex("00 00 00 00 02")},
      {"hardware_address", code::read_ethernet_address, hex("02 00 5E 10 00 02")},
      {"time_settings", code::read_time_settings, hex("00 00 00 00 00 00 00 00 00")},
      {"network_identifier", code::read_management_network_identifier, hex("00 00 00 00")},
      {"multicast_group", code::read_management_multicast_group, hex("00 00 00 00")},
      {"not_answered", 0xDB, hex("80") + text("This device does not support requested multi-command (219)")},
  };
  // Both sides are compared as hex text, so a mismatch prints readable bytes under the name of its
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_hex(u.call(c.code)), to_hex(c.result));
  }
  // The exact match shows that neither the reads nor the unsupported command write an event.
  EXPECT_THAT(u.event_texts(), ElementsAre("Started."));
}

TEST_F(system_manager, settings_commands_store_and_report) {
  EXPECT_EQ(u.call(code::set_skm_address, hex("0A 4E 00 09")), hex("00"));
  EXPECT_EQ(u.call(code::set_skm_value, hex("00 00 00 2A")), hex("00"));
  // After the position, the engine's parameters and flags and two times.
  const bytes report = u.call(code::status_report);
  // An assertion, not an expectation: the slice below takes bytes 36 to 43, and its iterators
  // would run past the end of a shorter report.
  ASSERT_GE(report.size(), 44u);
  EXPECT_EQ(to_hex(bytes(report.begin() + 36, report.begin() + 44)), to_hex(hex("0A 4E 00 09 00 00 00 2A")))
      << "the status report tells the management address and value";
  // Four bytes are sent but only the low sixteen bits are kept: AB CD 12 34 reads back as 00 00 12
  // 34. The saved file below holds the same number in decimal, 0x1234 = 4660.
  EXPECT_EQ(u.call(code::set_management_network_identifier, hex("AB CD 12 34")), bytes{});
  EXPECT_EQ(u.call(code::read_management_network_identifier), hex("00 00 12 34"));
  EXPECT_EQ(u.call(code::identity).back(), 0x34) << "identity carries the identifier's low byte";
  EXPECT_EQ(u.call(code::set_management_multicast_group, hex("EF 01 02 03")), bytes{});
  EXPECT_EQ(u.call(code::read_management_multicast_group), hex("EF 01 02 03"));
  // Setting the management address and value wrote no event, unlike the identifier and the
  // multicast group; the whole list is matched to show it.
  EXPECT_THAT(u.event_texts(),
              ElementsAre("Started.", "Network identifier was modified.", "SKM multicast address was modified."));

  // The file is read straight after the reply, without waiting, so the save must be complete
  // before the command is answered.
  EXPECT_EQ(u.call(code::save_to_flash), bytes{});
  const std::string saved = read_file(u.state().file("tarvd-active.conf"));
  EXPECT_THAT(saved, HasSubstr("MANAGEMENT-NETWORK-IDENTIFIER#0=4660\r\n"));
  EXPECT_THAT(saved, HasSubstr("MANAGEMENT-MULTICAST-ADDRESS#0=239.1.2.3\r\n"));
  EXPECT_THAT(saved, HasSubstr("IP-ADDRESS#0=" + u.address().to_string() + "\r\n"));
  EXPECT_THAT(saved, Not(HasSubstr("ETHERNET-MODE")));
  EXPECT_THAT(u.event_texts(), Contains("Configuration saved."));
}

TEST_F(system_manager, time_servers_go_into_the_ntp_configuration) {
  // Taken before the change, so that runs of ntp.sh from the unit's start do not count; the change
  // has to add exactly one.
  const std::size_t before = u.count_calls("ntp.sh");
  // Mode byte 00 means time servers, and the two strings are their names. The result is a 32-bit
  // status, zero for success.
  EXPECT_EQ(u.call(code::set_time_settings, hex("00") + with_length("ntp1.example") + with_length("")),
            hex("00 00 00 00"));
  // The empty second name leaves no "server" line behind. The file has to be there when the reply
  // arrives, while the script is waited for below because it runs after the reply.
  EXPECT_EQ(read_file(u.state().file("ntp.conf")),
            "server ntp1.example\r\n"
            "server 127.127.1.0\r\n"
            "fudge 127.127.1.0  stratum 10\r\n"
            "driftfile /usr/tarv/ntp.drift\r\n"
            "logfile /var/log/ntp\r\n");
  EXPECT_TRUE(eventually([&] { return u.count_calls("ntp.sh") == before + 1; })) << "ntp.sh runs in the background";
  EXPECT_EQ(u.call(code::read_time_settings), hex("00") + with_length("ntp1.example") + with_length(""));

  // A name that would add a line of its own to the configuration is refused.
  const bytes refused =
      u.call(code::set_time_settings, hex("00") + with_length("evil\nserver attacker") + with_length(""));
  EXPECT_EQ(refused, hex("81") + text("invalid time server name"));
  // The refusal came before anything was stored: the servers set earlier still read back.
  EXPECT_EQ(u.call(code::read_time_settings), hex("00") + with_length("ntp1.example") + with_length(""));
}

TEST_F(system_manager, manual_time_sets_the_clocks_with_one_argument) {
  // With mode byte 01 the two strings are a date and a time. They are joined by a space into one
  // argument, and the recorded calls put brackets around each argument, so "; reboot" inside the
  // same pair shows that no shell split the text.
  EXPECT_EQ(u.call(code::set_time_settings, hex("01") + with_length("2026-12-14") + with_length("10:00:00; reboot")),
            hex("00 00 00 00"));
  const auto calls = u.tool_calls();
  EXPECT_THAT(calls, Contains("hwclock [--set] [--date] [2026-12-14 10:00:00; reboot] [--localtime]"));
  // The first call sets the hardware clock, and this one copies it to the system clock, so the
  // order of the two matters.
  EXPECT_THAT(calls, Contains("hwclock [--hctosys]"));
  // The mode is kept but the date and time are not: they set the clocks once and read back as
  // empty strings.
  EXPECT_EQ(u.call(code::read_time_settings), hex("01") + with_length("") + with_length(""));
  EXPECT_THAT(u.event_texts(), Contains("Date/Time update successful."));
}

// What the recorded calls of the system tools show as arguments: every line
// without the standard input its tool was given (after " <[").
std::vector<std::string> tool_arguments(const unit& u) {
  std::vector<std::string> lines;
  // "chpasswd <[admin:x]" becomes "chpasswd". A call without standard input has no " <[", so find
  // gives npos and substr keeps the whole line.
  for (const std::string& call : u.tool_calls()) lines.push_back(call.substr(0, call.find(" <[")));
  return lines;
}

TEST_F(system_manager, password_goes_on_standard_input_and_is_never_logged) {
  EXPECT_EQ(u.call(code::set_administrator_password, with_length("s3cret word: yes")), hex("00 00 00 00"));
  EXPECT_EQ(u.count_calls("chpasswd"), 1u) << "the status is the tool's: it has ended";
  // chpasswd reads "account:password" lines. The password here has a colon and a space of its own,
  // and both must arrive unchanged.
  EXPECT_THAT(u.tool_calls(), Contains("chpasswd <[admin:s3cret word: yes]"));
  for (const auto& line : tool_arguments(u)) EXPECT_THAT(line, Not(HasSubstr("s3cret")));
  const auto events = u.event_texts();
  EXPECT_THAT(events, ElementsAre("Started.", "Admin password change succeeded!"));
  for (const auto& e : events) EXPECT_THAT(e, Not(HasSubstr("s3cret")));

  // A line break would be a second line, another account's, to the tool.
  EXPECT_EQ(u.call(code::set_administrator_password, with_length("s3cret\nroot:owned")), hex("FF FF FF FF"));
  EXPECT_EQ(u.count_calls("chpasswd"), 1u);
  EXPECT_EQ(u.event_texts().back(), "Admin password change failed!");
}

// Both codes store the values and restart the unit, but the acknowledged one answers 00 and the
// other an empty result. Each restart is waited for before the next command, so that the reading
// comes from the restarted unit.
TEST_F(system_manager, network_change_restarts_and_the_two_codes_differ) {
  const net::ipv4 other(10, 78, 99, 7);
  EXPECT_EQ(
      u.call_wide(code::set_network_configuration_acknowledged, ip(other) + hex("FF FF 00 00") + ip(u.peer_address())),
      hex("00"));
  u.wait_restarted(1);
  EXPECT_EQ(u.call(code::read_network_configuration), ip(other) + hex("FF FF 00 00") + ip(u.peer_address()));
  EXPECT_EQ(u.call(code::set_network_configuration, ip(u.address()) + hex("FF FF FF 00") + ip(u.peer_address())),
            bytes{});
  u.wait_restarted(2);
  EXPECT_EQ(restarts(u), 2u);
  // One event for each change and no second "Started.": a restart of this kind does not write that
  // event again.
  EXPECT_THAT(u.event_texts(),
              ElementsAre("Started.", "Network configuration was modified.", "Network configuration was modified."));
}

TEST_F(system_manager, reload_restarts_on_a_new_address_only) {
  // The new file changes the mask and names no address, so the reload takes the mask over without
  // a restart.
  u.state().write("tarvd-active.conf", "SUBNET-MASK#0=255.255.0.0\r\n");
  EXPECT_EQ(u.call(code::configuration, hex("00 00 00 01")), bytes{});
  EXPECT_EQ(u.call(code::read_network_configuration), ip(u.address()) + hex("FF FF 00 00") + ip(u.peer_address()));
  EXPECT_EQ(restarts(u), 0u);

  u.state().write("tarvd-active.conf", "IP-ADDRESS#0=10.78.99.8\r\n");
  EXPECT_EQ(u.call(code::configuration, hex("00 00 00 01")), bytes{});
  u.wait_restarted(1);
  // A value the new file lacks still answers from its removed entry until
  // the next clear.
  EXPECT_EQ(u.call(code::read_network_configuration), hex("0A 4E 63 08 FF FF 00 00") + ip(u.peer_address()));
  EXPECT_EQ(restarts(u), 1u);
  EXPECT_THAT(u.event_texts(), Contains("Local IP address was modified."));
}

// The two codes ask for a reset with different values: 00 for the one-byte command, 1 for the
// four-byte one. Other values are answered with the same empty result, so only the recorded calls
// and the events tell them apart.
TEST_F(system_manager, hard_reset_only_when_asked_for) {
  EXPECT_EQ(u.call(code::reset, hex("01")), bytes{});
  EXPECT_EQ(u.call(code::reset_by_value, hex("00 00 00 02")), bytes{});
  u.call(code::version);  // the reset items queued before this reply have run
  EXPECT_EQ(u.count_calls("shutdown"), 0u);
  EXPECT_EQ(u.call(code::reset, hex("00")), bytes{});
  EXPECT_EQ(u.call(code::reset_by_value, hex("00 00 00 01")), bytes{});
  u.call(code::version);
  // The stub records the call without rebooting anything, which lets one test ask for two resets.
  EXPECT_EQ(u.count_calls("shutdown"), 2u);
  EXPECT_THAT(u.tool_calls(), Contains("shutdown [-r] [now]"));
  EXPECT_THAT(u.event_texts(), ElementsAre("Started.", "Hard reset succeeded!", "Hard reset succeeded!"));
}

TEST(system_manager_failures, failing_tools_are_reported) {
  unit_options failing;
  // Each variable sets the exit status of the stub it names.
  failing.environment = {"TARV_STUB_STATUS_shutdown=1", "TARV_STUB_STATUS_hwclock=3", "TARV_STUB_STATUS_chpasswd=1"};
  unit u(failing);
  // The reset answers with an empty result even when its tool fails; only the event tells. The
  // time and password commands pass the tool's exit status on, so hwclock's 3 comes back as 00 00
  // 00 03.
  EXPECT_EQ(u.call(code::reset, hex("00")), bytes{});
  EXPECT_EQ(u.call(code::set_time_settings, hex("01") + with_length("2026-12-14") + with_length("10:00")),
            hex("00 00 00 03"));
  EXPECT_EQ(u.call(code::set_administrator_password, with_length("s3cret")), hex("00 00 00 01"));
  EXPECT_THAT(u.event_texts(), ElementsAre("Started.", "Hard reset failed!", "Date/Time update unsuccessful.",
                                           "Admin password change failed!"));
}

// The factory reset of the flash sets the factory default password the same
// way before the daemon ends; its supervisor starts it again.
TEST(system_manager_password, no_tool_is_given_a_password_as_an_argument) {
  unit_options supervised;
  supervised.supervised = true;
  unit u(supervised);
  EXPECT_EQ(u.call(code::set_administrator_password, with_length("s3cret word")), hex("00 00 00 00"));
  // killntp.sh runs once at each start, so its count is one more than the restarts so far. With
  // one start counted, waiting for restart number 1 waits for the next one.
  const std::size_t starts = u.count_calls("killntp.sh");
  EXPECT_EQ(u.call(code::configuration, u32(2) + hex("00 01")), bytes{});
  u.wait_restarted(starts);

  const std::string factory = kvnd::factory::admin_password;
  EXPECT_THAT(u.tool_calls(), Contains("chpasswd <[admin:s3cret word]"));
  EXPECT_THAT(u.tool_calls(), Contains("chpasswd <[admin:" + factory + "]"));
  // The passwords do appear in the full records, as standard input, so the search has to use the
  // lines with that part cut off.
  for (const auto& line : tool_arguments(u)) {
    EXPECT_THAT(line, Not(HasSubstr("s3cret")));
    EXPECT_THAT(line, Not(HasSubstr(factory)));
  }
}

// The match is exact and in order. The interface goes down, gets its address and comes up before
// the default route is added, since a route needs its gateway within reach. The NTP scripts come
// last, and killntp.sh among them is the one call that restarts() subtracts.
TEST(system_manager_network, managed_interface_is_configured_at_start) {
  unit_options managed;
  managed.defaults = {"ETHERNET-MODE=true"};
  unit u(managed);
  const std::string a = u.address().to_string();
  const std::string gw = u.peer_address().to_string();
  EXPECT_THAT(
      u.tool_calls(),
      ElementsAre("ifconfig [eth0] [down]", "sleep [10]", "ifconfig [eth0] [" + a + "] [netmask] [255.255.255.0]",
                  "ifconfig [eth0] [up]", "route [add] [default] [gw] [" + gw + "]", "killntp.sh", "ntp.sh"));
}

// A socket on the test's side of the link, on the discovery port.
class discovery_socket {
 public:
  // The options come before bind, where address reuse takes effect. Sending to the broadcast
  // address needs the broadcast option, and binding to the device makes such datagrams leave by
  // this unit's link, whatever the routes say.
  explicit discovery_socket(const unit& u) {
    lan_socket.open();
    lan_socket.set_reuse_address(true);
    lan_socket.set_broadcast(true);
    const std::string& link = u.link();
    EXPECT_EQ(::setsockopt(lan_socket.fd(), SOL_SOCKET, SO_BINDTODEVICE, link.c_str(), link.size()), 0);
    lan_socket.bind({net::ipv4::any(), kvnd::multicommand::discovery_port});
  }
  void send(const bytes& datagram) {
    lan_socket.send_to(datagram, {net::ipv4::broadcast(), kvnd::multicommand::discovery_port});
  }
  // The next datagram that is not one of ours.
  bytes receive_reply() {
    // Type 2 marks a unit's reply; queries (1) and set-address messages (3) are skipped. Each
    // datagram skipped starts a new wait of three seconds, and an empty result means that nothing
    // came in time.
    for (;;) {
      if (!lan_socket.wait_readable(3000)) return {};
      bytes datagram(1568);
      net::endpoint from;
      datagram.resize(lan_socket.receive_from(datagram, from));
      if (!datagram.empty() && datagram[0] == 2) return datagram;
    }
  }
  net::udp_socket lan_socket;
};

// The reply holds the type and three zero bytes, the six-byte hardware address, the IP address,
// and the version as a string with its length.
TEST_F(system_manager, discovery_query_is_answered_by_broadcast) {
  discovery_socket lan(u);
  lan.send(hex("01 00 00 00"));
  EXPECT_EQ(to_hex(lan.receive_reply()),
            to_hex(hex("02 00 00 00 02 00 5E 10 00 02") + ip(u.address()) + with_length("1.5.1")));
}

TEST_F(system_manager, discovery_set_address_for_us_restarts_and_others_are_ignored) {
  discovery_socket lan(u);
  const bytes values = hex("0A 4E 63 09 FF FF 00 00 0A 4E 63 01");
  // None of these three gets a reply, so a query follows them: once it is answered, the unit has
  // been through the earlier datagrams, and the unchanged configuration means they were ignored.
  lan.send(hex("03 00 00 00 02 00 5E 10 00 03") + values);  // another unit's
  lan.send(hex("03 00 00 00 02 00 5E 10"));                 // cut short
  lan.send(hex("09 00 00 00"));                             // unknown type
  lan.send(hex("01 00 00 00"));
  EXPECT_EQ(to_hex(lan.receive_reply()),
            to_hex(hex("02 00 00 00 02 00 5E 10 00 02") + ip(u.address()) + with_length("1.5.1")));
  EXPECT_EQ(u.call(code::read_network_configuration), ip(u.address()) + hex("FF FF FF 00") + ip(u.peer_address()));
  EXPECT_EQ(restarts(u), 0u);

  // The same values, now with this unit's own hardware address, are taken.
  lan.send(hex("03 00 00 00 02 00 5E 10 00 02") + values);
  u.wait_restarted(1);
  EXPECT_EQ(u.call(code::read_network_configuration), values);
  EXPECT_EQ(restarts(u), 1u);
  EXPECT_THAT(u.event_texts(), ElementsAre("Started.")) << "the set-address message writes no event";
}

TEST_F(system_manager, network_values_it_cannot_take_are_refused) {
  const bytes network = u.call(code::read_network_configuration);
  const std::string subnet_broadcast = net::ipv4(u.address().value() | 0xFF).to_string();
  struct refused_case {
    bytes values;
    std::string reason;
  };
  const refused_case cases[] = {
      {hex("FF FF FF FF FF FF FF FF") + ip(u.peer_address()),
       "invalid IP address 255.255.255.255: the broadcast address"},
      {ip(net::ipv4(u.address().value() | 0xFF)) + hex("FF FF FF 00") + ip(u.peer_address()),
       "invalid IP address " + subnet_broadcast + ": the broadcast address of its subnet"},
      {hex("EF 01 02 03 FF FF FF 00") + ip(u.peer_address()), "invalid IP address 239.1.2.3: a multicast address"},
      {ip(u.address()) + hex("FF 00 FF 00") + ip(u.peer_address()), "invalid subnet mask 255.0.255.0"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Both codes refuse with the same text, although their answers to accepted values differ.
    EXPECT_EQ(u.call(code::set_network_configuration, c.values), hex("81") + text(c.reason));
    EXPECT_EQ(u.call_wide(code::set_network_configuration_acknowledged, c.values), hex("81") + text(c.reason));
  }
  EXPECT_EQ(u.call(code::set_management_multicast_group, hex("0A 00 00 01")),
            hex("81") + text("invalid multicast group 10.0.0.1: not a multicast address"));
  discovery_socket lan(u);
  // Discovery has no refusal to send back, so the same bad values are judged by what follows: the
  // configuration unchanged, no restart and no event.
  lan.send(hex("03 00 00 00 02 00 5E 10 00 02") + cases[0].values);
  lan.send(hex("01 00 00 00"));
  EXPECT_FALSE(lan.receive_reply().empty()) << "the set-address message before the query has been handled";

  EXPECT_EQ(u.call(code::read_network_configuration), network);
  EXPECT_EQ(u.call(code::read_management_multicast_group), hex("00 00 00 00"));
  EXPECT_EQ(restarts(u), 0u);
  EXPECT_THAT(u.event_texts(), ElementsAre("Started."));
}

TEST_F(system_manager, garbage_datagrams_leave_the_unit_answering) {
  net::udp_socket socket;
  socket.open();
  // Nothing at all, pieces too short for a header, and 1500 bytes of the letter A. Each goes to
  // both ports, since the two read their datagrams differently; "03 43" starts like a set-address
  // message on the discovery port.
  for (const bytes& junk : {bytes{}, hex("FF"), hex("03 43"), hex("00 43 05"), bytes(1500, 0x41)}) {
    socket.send_to(junk, {u.address(), kvnd::multicommand::command_port});
    socket.send_to(junk, {u.address(), kvnd::multicommand::discovery_port});
  }
  // The junk is sent without waiting for anything; a normal answer afterwards shows that the unit
  // is still running and reading its command port.
  EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01"));
}

}  // namespace
