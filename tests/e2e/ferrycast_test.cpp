// tarvd as a sandboxed unit, reached over its link by the daemon's own
// version-2 file-transfer client: an item put and fetched again, a
// configuration package as the editor sends it in wide-area mode, a refused
// name, a client that vanishes in the middle of a put, and transfers over a
// link that loses a fifth of the data channel's datagrams each way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "common/io/input_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "daemon/ferrycast/transfer.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/lzma_package.h"
#include "tests/support/nftables.h"
#include "tests/support/run_program.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;
using testing::IsEmpty;
namespace fc = kvnd::ferrycast;

bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes with_length(const std::string& s) { return be32(s.size()) + text(s); }

// A modem configuration of about size bytes with random values, which the
// unit accepts as one: lines of hexadecimal text, a new chunk every hundred
// lines (a chunk holds at most 16,383 bytes).
bytes random_modem_config(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line) {
    if (line % 100 == 0) text += "#ModemType:" + std::to_string(line / 100 % 3) + "\n";
    char value[40];
    std::snprintf(value, sizeof value, "%08X%08X%08X", static_cast<unsigned>(generator()),
                  static_cast<unsigned>(generator()), static_cast<unsigned>(generator()));
    text += "SETTING_" + std::to_string(line) + "#0=" + value + "\n";
  }
  return bytes(text.begin(), text.end());
}

// Puts paced at 100 Mbit/s, gets at the server's highest rate; polls and
// silences with room for a few lost in a row.
fc::client_settings fast() {
  fc::client_settings s;
  s.v2.rate = 100'000'000;
  s.v2.wait = std::chrono::milliseconds(500);
  s.v2.attempts = 10;
  return s;
}

// The item's content as the unit serves it now; nothing while it cannot.
std::optional<bytes> fetch(unit& u, const std::string& name, std::size_t capacity) {
  bytes buffer(capacity);
  try {
    buffer.resize(fc::get_file(1, u.address(), name, buffer, fast()));
    return buffer;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The areas the unit lists: their identifiers.
std::vector<std::uint32_t> listed_areas(unit& u) {
  const bytes result = u.call(code::list_service_areas, hex("00 00 00 00 00 00 00 10"));
  io::packet::input_stream in(result.data(), result.size());
  in.skip(5);
  std::vector<std::uint32_t> ids;
  for (auto count = in.read<std::uint32_t>(); count > 0; --count) {
    ids.push_back(in.read<std::uint32_t>());
    in.skip(24);
    in.read_text();
    in.read_text();
    in.skip(4);
  }
  return ids;
}

std::vector<std::string> temporary_files(const std::string& name) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator("/tmp")) {
    const std::string file = item.path().filename().string();
    if (file.starts_with(name + "-") && file.size() == name.size() + 7) found.push_back(file);
  }
  return found;
}

TEST(ferrycast_unit, an_item_put_is_applied_and_can_be_fetched_again) {
  unit u;
  const bytes content = random_modem_config(200000, 1);
  fc::put_file(1, u.address(), "modem-config-7", content, fast());
  EXPECT_TRUE(eventually([&] { return fetch(u, "modem-config-7", content.size()) == content; }));
}

TEST(ferrycast_unit, a_configuration_package_from_the_editor_is_applied) {
  unit u;
  const std::string areas =
      "#sam2\n"
      "3,0,11700000,250000,-97000000,0,1,\"Beam three\",\"\",0\n"
      "8,0,12100000,500000,15000000,0,2,\"Beam eight\",\"opt\",0\n";
  const bytes package = lzma_known_size(package_stream({{"service-areas", text(areas)}}));
  fc::put_file(1, u.address(), "lzma", package, fast());
  EXPECT_TRUE(eventually([&] { return listed_areas(u) == std::vector<std::uint32_t>{3, 8}; }));
  EXPECT_EQ(fetch(u, "service-areas", 4096), text(areas));
}

TEST(ferrycast_unit, a_name_no_item_takes_is_refused) {
  unit u;
  EXPECT_EQ(u.call(code::get, be16(40000) + be16(1024) + be32(1000) + with_length("no-such-item")),
            hex("81") + text("invalid name"));
  EXPECT_EQ(fetch(u, "no-such-item", 16), std::nullopt);
}

// Resident memory of a process, in bytes.
std::size_t resident_bytes(pid_t pid) {
  std::istringstream statm(read_file("/proc/" + std::to_string(pid) + "/statm"));
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(ferrycast_unit, opens_of_absurd_geometry_are_refused_without_cost) {
  unit u;
  const std::size_t before = resident_bytes(u.pid());
  // Packet size 1 and file size 0xFFFFFFFF, four times over.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(u.call(code::put, hex("9c 40 00 01 ff ff ff ff 00 00 00 05") + text("fzbig")),
              hex("81") + text("Invalid packet size!"));
  }
  EXPECT_EQ(u.call(code::put, hex("9c 40 04 00 ff ff ff ff 00 00 00 05") + text("fzbig")),
            hex("81") + text("Invalid file size!"));
  EXPECT_LT(resident_bytes(u.pid()) - before, std::size_t{32} << 20) << "resident memory grew";
  // Transfers within bounds go on.
  const bytes content = random_modem_config(3000, 4);
  fc::put_file(1, u.address(), "modem-config-4", content, fast());
  EXPECT_TRUE(eventually([&] { return fetch(u, "modem-config-4", content.size()) == content; }));
}

TEST(ferrycast_unit, the_session_of_a_vanished_client_goes_with_its_temporary_file) {
  unit_options options;
  options.defaults = {"FERRYCAST-IDLE-TIMEOUT=1"};
  unit u(options);
  const std::string name = "vanished-" + std::to_string(::getpid());
  net::udp_socket client;
  client.open();
  client.bind({net::ipv4::any(), 0});
  const bytes accepted =
      u.call(code::put, be16(client.local_endpoint().port) + be16(1024) + be32(5000) + with_length(name));
  ASSERT_EQ(accepted.size(), 5u);
  ASSERT_EQ(accepted[0], 0);
  client.send_to(bytes{accepted[1], accepted[2]} + hex("00 03 00 00 00 00") + bytes(1024, 0x33),
                 {u.address(), kvnd::multicommand::ferrycast_data_port});
  EXPECT_TRUE(eventually([&] { return temporary_files(name).size() == 1; }));
  EXPECT_TRUE(eventually([&] { return temporary_files(name).empty(); }));
}

// A service manager stops the unit with SIGTERM, a terminal with SIGINT:
// either is the orderly shut-down, which ends the open transfers and with
// them their temporary files.
TEST(ferrycast_unit, a_stop_by_signal_takes_the_temporary_files_of_open_transfers) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal));
    unit u;
    const std::string name = "stopped-" + std::to_string(::getpid()) + "-" + std::to_string(signal);
    net::udp_socket client;
    client.open();
    client.bind({net::ipv4::any(), 0});
    const bytes accepted =
        u.call(code::put, be16(client.local_endpoint().port) + be16(1024) + be32(5000) + with_length(name));
    ASSERT_EQ(accepted.size(), 5u);
    ASSERT_EQ(accepted[0], 0);
    client.send_to(bytes{accepted[1], accepted[2]} + hex("00 03 00 00 00 00") + bytes(1024, 0x44),
                   {u.address(), kvnd::multicommand::ferrycast_data_port});
    ASSERT_TRUE(eventually([&] { return temporary_files(name).size() == 1; }));

    ASSERT_EQ(::kill(u.pid(), signal), 0);
    EXPECT_EQ(u.wait_exit(), 0) << "not ended by the orderly shut-down";
    EXPECT_THAT(temporary_files(name), IsEmpty());
    for (const std::string& left : temporary_files(name)) std::filesystem::remove("/tmp/" + left);
  }
}

TEST(ferrycast_unit, transfers_complete_over_a_link_that_loses_a_fifth) {
  if (!nftables_available()) GTEST_SKIP() << "no nftables in this kernel: cannot make a lossy link";
  unit u;
  const std::string device = u.link();
  const std::string rules =
      "table netdev tarv_link_loss {\n"
      "  chain from_unit { type filter hook ingress device \"" +
      device +
      "\" priority 0; policy accept;\n"
      "    udp sport " +
      std::to_string(kvnd::multicommand::ferrycast_data_port) +
      " numgen random mod 100 < 20 counter drop; }\n"
      "  chain to_unit { type filter hook egress device \"" +
      device +
      "\" priority 0; policy accept;\n"
      "    udp dport " +
      std::to_string(kvnd::multicommand::ferrycast_data_port) +
      " numgen random mod 100 < 20 counter drop; }\n"
      "}\n";
  const std::string rule_file = u.state().write("loss.nft", rules);
  ASSERT_EQ(run_program({"nft", "-f", rule_file}).status, 0);

  const bytes content = random_modem_config(300000, 2);
  fc::put_file(1, u.address(), "modem-config-9", content, fast());
  EXPECT_TRUE(eventually([&] { return fetch(u, "modem-config-9", content.size()) == content; }, 20s));
  const std::string counted = run_program({"nft", "list", "table", "netdev", "tarv_link_loss"}).output;
  EXPECT_THAT(counted, testing::Not(testing::HasSubstr("packets 0 ")));
  run_program({"nft", "delete", "table", "netdev", "tarv_link_loss"});
}

}  // namespace
