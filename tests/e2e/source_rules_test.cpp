// tarvd as a sandboxed unit on the packaged rules of who may command it:
// the console on the unit's loopback, the editor on its LAN and the
// management system keep working, while a stranger (an address outside the
// unit's subnet that command 19 did not name) has its reset, password
// change, re-addressing, reads and uploads refused by every way in. A unit
// whose files lack the rules takes everyone, as the protocol has it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/rejections.h"
#include "common/net/socket.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/lzma_package.h"
#include "tests/support/main_loop.h"
#include "tests/support/run_program.h"
#include "tests/support/stream_client.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

const net::ipv4 stranger(198, 51, 100, 1);
const net::ipv4 management(198, 51, 100, 2);

bytes u32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
bytes ip(const net::ipv4& a) { return u32(a.value()); }
bytes with_length(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + text(s); }
bytes refusal(const net::ipv4& from) { return hex("81") + text("Not permitted from " + from.to_string()); }
bool refused(const bytes& result) { return result.size() > 1 && result[0] == 0x81 && result[1] == 'N'; }

// Addresses of hosts beyond the unit's subnet, on the test's end of the
// link; the unit reaches them through its default route, that link.
void add_far_hosts(const unit& u) {
  for (const net::ipv4& host : {stranger, management}) {
    const auto added = run_program({"ip", "addr", "add", host.to_string() + "/32", "dev", u.link()});
    ASSERT_EQ(added.status, 0) << added.output;
  }
}

// One command in a frame of version 1 sent from `from`; the result bytes.
bytes call_from(const net::ipv4& from, const unit& u, std::uint16_t command, const bytes& payload = {}) {
  std::uint8_t frame[1468];
  io::packet::output_stream out(frame, sizeof frame);
  out.write<std::uint8_t>(1);
  out.write<std::uint8_t>(0x43);
  out.write<std::uint8_t>(1);
  out.write<std::uint16_t>(command);
  out.write<std::uint16_t>(static_cast<std::uint16_t>(payload.size()));
  out.write_bytes(payload.data(), payload.size());
  net::udp_socket socket;
  socket.open();
  socket.bind({from, 0});
  socket.send_to(out.data(), {u.address(), kvnd::multicommand::command_port});
  if (!socket.wait_readable(3000)) throw std::runtime_error("no reply to " + std::to_string(command));
  bytes reply(1468);
  net::endpoint peer;
  reply.resize(socket.receive_from(reply, peer));
  return bytes(reply.begin() + 7, reply.end());  // version, type, count, code, length
}

std::vector<std::string> refused_events(unit& u) {
  std::vector<std::string> found;
  for (const std::string& e : u.event_texts()) {
    if (e.find("Refused") == 0) found.push_back(e);
  }
  return found;
}

bytes application_package() {
  const std::string manifest = "tarvc,755,/usr/bin,d41d8cd98f00b204e9800998ecf8427e\r\n";
  return xz_lzma(package_stream({{"manifest", text(manifest)}, {"tarvc", bytes{}}}));
}

TEST(packaged_rules, a_stranger_is_refused_every_way_in) {
  unit u;
  add_far_hosts(u);
  const bytes network = ip(u.address()) + hex("FF FF FF 00") + ip(u.peer_address());
  const std::size_t starts = u.count_calls("killntp.sh");

  EXPECT_EQ(call_from(stranger, u, code::reset, hex("00")), refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::reset_by_value, hex("00 00 00 01")), refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::set_administrator_password, with_length("taken over")), refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::configuration, hex("03")), refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::set_network_configuration, hex("0A 4E 63 09 FF FF 00 00 0A 4E 63 01")),
            refusal(stranger));
  EXPECT_EQ(
      call_from(stranger, u, code::set_network_configuration_acknowledged, hex("0A 4E 63 09 FF FF 00 00 0A 4E 63 01")),
      refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::set_skm_address, ip(stranger)), refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::set_automatic_handoff, hex("00")), refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::status_report), refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::put, hex("9c 40 04 00 00 00 00 05") + with_length("flash")),
            refusal(stranger));
  EXPECT_EQ(call_from(stranger, u, code::get, hex("9c 40 04 00 00 00 10 00") + with_length("flash")),
            refusal(stranger));

  // The discovery set-address, sent to the unit itself: dropped.
  {
    net::udp_socket socket;
    socket.open();
    socket.bind({stranger, 0});
    socket.send_to(hex("03 00 00 00") + bytes(unit::hardware.begin(), unit::hardware.end()) +
                       hex("0A 4E 63 09 FF FF 00 00 0A 4E 63 01"),
                   {u.address(), kvnd::multicommand::discovery_port});
  }
  // The stream service: downloads and uploads, an application package too.
  {
    stream_client client(u.address(), stranger);
    EXPECT_THAT([&] { client.upload("lzma", application_package()); },
                testing::ThrowsMessage<std::runtime_error>("Not permitted from 198.51.100.1"));
  }
  {
    stream_client client(u.address(), stranger);
    EXPECT_THAT([&] { client.download("flash"); },
                testing::ThrowsMessage<std::runtime_error>("Not permitted from 198.51.100.1"));
  }

  // Nothing happened, and the log heard of the stranger once.
  EXPECT_EQ(u.call(code::read_network_configuration), network);
  EXPECT_EQ(u.count_calls("killntp.sh"), starts) << "no restart";
  EXPECT_EQ(u.count_calls("chpasswd"), 0u);
  EXPECT_EQ(u.count_calls("shutdown"), 0u);
  EXPECT_FALSE(std::filesystem::exists(u.state().file("root/usr/bin/tarvc")));
  EXPECT_EQ(refused_events(u), std::vector<std::string>{"Refused system command: Not permitted from 198.51.100.1"});
  // The command port counted each of the eleven commands it refused.
  const bytes rejected = u.call_wide(code::read_command_rejections);
  io::packet::input_stream in(rejected.data(), rejected.size());
  ASSERT_EQ(in.read<std::uint8_t>(), 0);
  const std::vector<std::uint64_t> counts = kvnd::multicommand::read_rejections(in);
  ASSERT_GT(counts.size(), static_cast<std::size_t>(kvnd::multicommand::rejection::source));
  EXPECT_EQ(counts[static_cast<std::size_t>(kvnd::multicommand::rejection::source)], 11u);
}

TEST(packaged_rules, console_editor_and_management_system_keep_working) {
  unit u;
  add_far_hosts(u);

  // The console's and tarvctl's way: on the unit, over its loopback.
  const auto console =
      run_program({"nsenter", "--net=/proc/" + std::to_string(u.pid()) + "/ns/net", TARVCTL_PATH, "status"});
  EXPECT_EQ(console.status, 0) << console.output;
  EXPECT_THAT(console.output, HasSubstr("handoff:"));

  // The editor's: from the LAN, a download and an upload of the stream
  // service, and the commands it sends.
  {
    stream_client editor(u.address());
    const bytes active = editor.download("active");
    EXPECT_THAT(std::string(active.begin(), active.end()),
                HasSubstr("IP-ADDRESS#0=" + u.address().to_string() + "\r\n"));
    editor.upload("modem-config-1", text("; nothing\r\n"));
    editor.finish();
    EXPECT_TRUE(editor.closed_by_server());
  }
  EXPECT_FALSE(refused(u.call(code::set_automatic_handoff, hex("01"))));

  // The management system: named by command 19 from the LAN, then its
  // acknowledgement, its reads and its own system command from outside.
  EXPECT_EQ(u.call(code::set_skm_address, ip(management)), hex("00"));
  EXPECT_EQ(call_from(management, u, code::registration_acknowledgement), bytes{});
  EXPECT_TRUE(eventually([&] {
    const auto events = u.event_texts();
    return std::find(events.begin(), events.end(), "Registered with SKM") != events.end();
  }));
  EXPECT_FALSE(refused(call_from(management, u, code::status_report)));
  EXPECT_EQ(call_from(management, u, code::set_skm_address, ip(management)), hex("00"));
  // ...while the stranger beside it is refused.
  EXPECT_EQ(call_from(stranger, u, code::reset, hex("00")), refusal(stranger));
  EXPECT_EQ(u.count_calls("shutdown"), 0u);
  EXPECT_THAT(refused_events(u), Not(Contains(HasSubstr(management.to_string()))));
}

TEST(source_rules, an_application_package_needs_system_commands_whichever_way_it_came) {
  unit_options options;
  options.defaults = {"COMMAND-ALLOW-SYSTEM=loopback"};
  unit u(options);
  stream_client editor(u.address());
  editor.upload("lzma", application_package());
  editor.finish();
  EXPECT_TRUE(editor.closed_by_server());
  const std::string refused = "Refused system command: Not permitted from " + u.peer_address().to_string();
  EXPECT_TRUE(eventually([&] { return refused_events(u) == std::vector<std::string>{refused}; }));
  // The upload's outcome is finished after its event, on the main queue.
  const std::string reason = "Not permitted from " + u.peer_address().to_string();
  EXPECT_TRUE(eventually([&] {
    const bytes outcomes = u.call_wide(code::read_upload_outcomes, hex("00 00 00 00"));
    return std::string(outcomes.begin(), outcomes.end()).find(reason) != std::string::npos;
  }));
  EXPECT_FALSE(std::filesystem::exists(u.state().file("root/usr/bin/tarvc")));
  EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01")) << "the daemon runs on";
}

// A parameter file can set what system commands set: the unit's address
// and these very rules.
TEST(source_rules, a_parameter_file_upload_needs_system_commands) {
  unit_options options;
  options.defaults = {"COMMAND-ALLOW-SYSTEM=loopback"};
  unit u(options);
  const std::string widened = "# ParamFile (TARV:1.5.1.1)\r\nCOMMAND-ALLOW-SYSTEM#0=0.0.0.0/0\r\n";
  stream_client editor(u.address());
  editor.upload("active", text(widened));
  editor.finish();
  EXPECT_TRUE(editor.closed_by_server());
  const std::string refused_text = "Refused system command: Not permitted from " + u.peer_address().to_string();
  EXPECT_TRUE(eventually([&] { return refused_events(u) == std::vector<std::string>{refused_text}; }));
  EXPECT_TRUE(eventually([&] {
    const bytes outcomes = u.call_wide(code::read_upload_outcomes, hex("00 00 00 00"));
    return std::string(outcomes.begin(), outcomes.end()).find("active: Not permitted from") != std::string::npos;
  }));
  EXPECT_EQ(u.call(code::reset, hex("00")), refusal(u.peer_address()));
}

TEST(source_rules, a_unit_whose_files_lack_them_takes_everyone) {
  unit_options options;
  options.without = {"COMMAND-ALLOW-READ", "COMMAND-ALLOW-SET", "COMMAND-ALLOW-SYSTEM"};
  unit u(options);
  add_far_hosts(u);
  EXPECT_EQ(call_from(stranger, u, code::version), hex("80 05 01 01 01"));
  EXPECT_EQ(call_from(stranger, u, code::set_skm_address, ip(stranger)), hex("00"));
  EXPECT_TRUE(refused_events(u).empty());
}

}  // namespace
