// Every UDP path of the unit losing 30 % of its datagrams each way: the
// command client's polls of the modem, the file transfers with the modem
// (the unit programs it by fetching and sending its configuration), the
// file transfers of the operator's tools with the unit, the VEXA antenna
// controller and the commands the tools send. The drop rules sit on the
// test's end of the unit's link, beyond which the modem, the controller and
// the tools live.
//
// Whatever gets through must be byte-exact, and whatever does not must fail
// cleanly: the modem's configuration after a handoff is exactly the one a
// loss-free handoff leaves, or its old one; a file put to the unit is either
// stored exactly or not at all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "daemon/ferrycast/transfer.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/bytes.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/eventually.h"
#include "tests/support/nftables.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

extern char** environ;

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace fc = kvnd::ferrycast;

const std::string original_modem_config = "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n";

// Drops percent of the UDP datagrams that cross the unit's link, each way,
// for as long as it lives: on the test's end of the link, as they arrive
// from the unit and as they leave for it. (A rule on the namespace's own
// output would fail the sender's send instead of losing the datagram.)
class lossy_link {
 public:
  lossy_link(const std::string& device, int percent) {
    const std::string rule = "meta l4proto udp numgen random mod 100 < " + std::to_string(percent) + " counter drop;";
    const std::string rules =
        "table netdev tarv_udp_loss {\n"
        "  chain from_unit { type filter hook ingress device \"" +
        device + "\" priority 0; policy accept;\n    " + rule +
        " }\n"
        "  chain to_unit { type filter hook egress device \"" +
        device + "\" priority 0; policy accept;\n    " + rule +
        " }\n"
        "}\n";
    const std::string file = dir_.write("loss.nft", rules);
    if (run_program({"nft", "-f", file}).status != 0) throw std::runtime_error("nft failed:\n" + rules);
  }
  lossy_link(const lossy_link&) = delete;
  lossy_link& operator=(const lossy_link&) = delete;
  ~lossy_link() { run_program({"nft", "delete", "table", "netdev", "tarv_udp_loss"}); }

  std::string counters() const { return run_program({"nft", "list", "table", "netdev", "tarv_udp_loss"}).output; }

 private:
  scratch_dir dir_;
};

// The voyage's unit: the demo database, an MDX50 modem and a VEXA
// controller on the test's side, the vessel in "Atlantic West".
struct voyage {
  scratch_dir database, modem_store;
  std::optional<modem_process> modem;
  std::optional<acu_simulator> vexa;
  std::optional<unit> u;

  voyage() {
    if (run_program({TARV_DEMO_DATABASE, database.path().string()}).status != 0) {
      throw std::runtime_error("no demo database");
    }
    modem_store.write("config-active", original_modem_config);
    modem.emplace(modem_store.path().string());
    vexa.emplace(TARV_VEXA_SIM, std::vector<std::string>{"--route", "49.5,-8.0;49.5,-7.0", "--speed", "10"},
                 net::ipv4::any());
    const net::ipv4 lan = unit::next_peer_address();
    unit_options options;
    options.defaults = {"REMOTE-MODEM-ADDRESS=" + lan.to_string(),
                        "REMOTE-MODEM-TYPE=MDX50",
                        "ACU-TYPE=vexa",
                        "ACU-CONFIG=udp " + lan.to_string() + " " + std::to_string(vexa->endpoint().port) + " 1000",
                        "ACU-FREQBANDS=2",
                        "TICK-DELAY=500",
                        "HANDOFF-TICK-DELAY=1000",
                        "SHORELINE-INHIBIT=0"};
    for (const auto& entry : std::filesystem::directory_iterator(database.path())) {
      options.files.emplace_back("db/" + entry.path().filename().string(), read_file(entry.path().string()));
    }
    // A transmit switch that gets no reply ends the daemon (the engine
    // passes the failure on, by design): under the unit's service manager
    // it starts again.
    options.supervised = true;
    u.emplace(options);
  }

  std::string modem_config() const { return read_file(modem_store.file("config-active")); }
};

// One command with retries, as the operator's tools send them over a lossy
// link.
bytes call_until_answered(const unit& u, std::uint8_t code, const bytes& payload = {}) {
  kvnd::multicommand::transaction t(u.address(), 20, 500ms, code);
  t.payload().write_bytes(payload.data(), payload.size());
  t.send();
  if (!t.has_result()) return {};
  const auto rest = t.result().rest();
  return bytes(rest.begin(), rest.end());
}

bytes be32_of(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)};
}

std::vector<std::string> event_texts(const unit& u) {
  std::vector<std::string> texts;
  for (std::int32_t start = 0;; start += 12) {
    const bytes result = call_until_answered(u, code::read_events, be32_of(start) + be32_of(12));
    io::packet::input_stream in(result.data(), result.size());
    if (in.read<std::uint8_t>() != 0) throw std::runtime_error("read events refused");
    const auto count = in.read<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
      in.skip(6);
      texts.push_back(in.read_text());
    }
    if (count < 12) return texts;
  }
}

const std::string to_west = "Handoff succeeded to [1(1)] Atlantic West";
const std::string to_east = "Handoff succeeded to [2(1)] Europe East";
// Area 2, bound 1, reprogram, manual: the handoff runs before the reply.
const bytes hand_off_east = hex("00 00 00 02 00 00 00 01 01 01");

bool logged(unit& u, const std::string& text) {
  try {
    const auto texts = event_texts(u);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  } catch (const kvnd::multicommand::timeout&) {
    return false;  // the main thread is in an exchange with the modem
  }
}

// The unit boots into "Atlantic West" on a clean link; then the link loses
// 30 % and the operator hands off to "Europe East", which programs the
// modem again (fetch its configuration, send the merged one).
TEST(udp_loss, a_handoff_programs_the_modem_exactly_or_not_at_all) {
  if (!nftables_available()) GTEST_SKIP() << "no nftables in this kernel: cannot make a lossy link";
  // What each handoff leaves in the modem on a clean link.
  std::string west, east;
  {
    voyage clean;
    ASSERT_TRUE(eventually([&] { return logged(*clean.u, to_west); }, 20s));
    west = clean.modem_config();
    call_until_answered(*clean.u, code::manual_handoff, hand_off_east);
    ASSERT_TRUE(eventually([&] { return logged(*clean.u, to_east); }, 10s));
    east = clean.modem_config();
    ASSERT_NE(west, east);
  }

  voyage lossy;
  ASSERT_TRUE(eventually([&] { return logged(*lossy.u, to_west); }, 20s));
  ASSERT_EQ(lossy.modem_config(), west);
  const lossy_link loss(lossy.u->link(), 30);
  try {
    call_until_answered(*lossy.u, code::manual_handoff, hand_off_east);
  } catch (const kvnd::multicommand::timeout&) {
    // Lost each time: the handoff may still have run.
  }
  eventually([&] { return logged(*lossy.u, to_east); }, 15s);
  const std::string config = lossy.modem_config();
  EXPECT_TRUE(config == east || config == west) << "the modem holds a configuration no handoff makes:\n" << config;
  // The link truly lost datagrams both ways: a quick handoff may cross it
  // without a loss in one direction, so reads go on until both dropped some.
  EXPECT_TRUE(eventually(
      [&] {
        logged(*lossy.u, to_east);
        return loss.counters().find("packets 0 ") == std::string::npos;
      },
      15s))
      << loss.counters();
}

// A modem configuration of about size bytes, as the editor sends one.
bytes modem_config_of(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line) {
    if (line % 100 == 0) text += "#ModemType:" + std::to_string(line / 100 % 3) + "\n";
    text += "SETTING_" + std::to_string(line) + "#0=" + std::to_string(generator()) + "\n";
  }
  return bytes(text.begin(), text.end());
}

TEST(udp_loss, files_put_to_the_unit_and_fetched_back_are_exact_or_fail) {
  if (!nftables_available()) GTEST_SKIP() << "no nftables in this kernel: cannot make a lossy link";
  unit u;
  const lossy_link loss(u.link(), 30);
  fc::client_settings settings;
  settings.v2.rate = 20'000'000;
  settings.v2.wait = 300ms;
  settings.v2.attempts = 10;
  for (unsigned round = 0; round < 3; ++round) {
    SCOPED_TRACE("file " + std::to_string(round));
    const std::string name = "modem-config-" + std::to_string(40 + round);
    const bytes content = modem_config_of(60000, round);
    bool stored = false;
    try {
      fc::put_file(1, u.address(), name, content, settings);
      stored = true;
    } catch (const std::exception& failure) {
      // A clean failure: the client says so. The unit then has the file
      // whole or not at all.
      std::printf("put failed: %s\n", failure.what());
    }
    const std::string path = u.state().file("db/" + name);
    if (stored) {
      EXPECT_TRUE(eventually([&] { return std::filesystem::exists(path); }));
    }
    if (std::filesystem::exists(path)) {
      EXPECT_EQ(text(read_file(path)), content) << "the unit stored a wrong file";
    }
    if (!std::filesystem::exists(path)) continue;
    // Fetched back over the same link: exact, or a failure.
    bytes buffer(content.size() + 1);
    try {
      buffer.resize(fc::get_file(1, u.address(), name, buffer, settings));
      EXPECT_EQ(buffer, content) << "a wrong file fetched";
    } catch (const std::exception& failure) {
      std::printf("get failed: %s\n", failure.what());
    }
  }
  EXPECT_THAT(loss.counters(), testing::Not(testing::HasSubstr("packets 0 ")));
}

}  // namespace
