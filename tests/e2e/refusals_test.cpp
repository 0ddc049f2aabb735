// tarvd as a sandboxed unit, sent what it must refuse: setting commands cut
// short, configuration items that do not read (over the TCP stream service,
// inside a package and over the file-transfer server) and parameter files
// whose values do not convert. Each is refused whole: the unit answers
// afterwards and nothing it had, in memory or on its storage, has changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "daemon/ferrycast/transfer.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/lzma_package.h"
#include "tests/support/process_status.h"
#include "tests/support/run_program.h"
#include "tests/support/stream_client.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::HasSubstr;

constexpr std::int32_t deg = 1000000;

bytes u32(std::uint32_t v) { return be32(v); }
bytes with_length(const std::string& s) { return be32(s.size()) + text(s); }
std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

kvnd::geo::vertex_list square(std::int32_t half) {
  return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

const std::string service_areas = "#sam2\n3,0,11700000,250000,-97000000,0,1,\"Beam three\",\"\",2\n";
const std::string modem_config = "#ModemType:1\nRX_FREQ#0=1450000000\n";

bytes bound_file() { return kvnd::geo::write_service_bound_file({{1, "all", square(10 * deg), {}}}); }

bytes coordinated_areas() {
  kvnd::geo::coordinated_area_file file;
  file.areas.push_back({5, 0, 0, 0, square(deg)});
  return kvnd::geo::write_coordinated_area_file(file);
}

// A unit with a service database of one area, its bounds, its modem
// configuration and one coordinated area around 0 N 0 E.
unit_options configured() {
  unit_options options;
  options.files = {{"db/service-areas", service_areas},
                   {"db/service-bounds-3", as_text(bound_file())},
                   {"db/modem-config-3", modem_config},
                   {"db/coordinated-areas", as_text(coordinated_areas())}};
  return options;
}

// Everything an upload or a setting could change, read back through other
// commands and from the unit's storage.
std::string state_of(unit& u) {
  std::string state;
  for (const std::uint16_t read :
       {code::read_network_configuration, code::read_time_settings, code::read_default_shoreline_distance,
        code::read_management_network_identifier, code::read_management_multicast_group, code::read_automatic_handoff,
        code::read_acu_configuration, code::read_modem_address_and_model, code::read_tx_inhibit_on_acu_poll_failure,
        code::read_tx_inhibit_on_shoreline_hit}) {
    state += std::to_string(read) + ": " + to_hex(u.call(read)) + "\n";
  }
  // The status report from the management address on: what comes before
  // moves with time.
  const bytes report = u.call(code::status_report);
  state += "ED: " + to_hex(bytes(report.begin() + 36, report.end())) + "\n";
  state += "CE: " + to_hex(u.call(code::list_service_areas, hex("00 00 00 00 00 00 00 10"))) + "\n";
  state += "D1: " + to_hex(u.call(code::list_service_bounds, u32(3))) + "\n";
  state += "DF: " + to_hex(u.call(code::test_position, hex("00 00 00 00 00 00 00 00 00 00 00 0A"))) + "\n";
  for (const char* file :
       {"db/service-areas", "db/service-bounds-3", "db/modem-config-3", "db/coordinated-areas", "tarvd-active.conf"}) {
    state += std::string(file) + ": " + to_hex(text(read_file(u.state().file(file)))) + "\n";
  }
  return state;
}

std::size_t events_starting_with(unit& u, const std::string& start) {
  const auto texts = u.event_texts();
  return static_cast<std::size_t>(
      std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(start); }));
}

// ---- setting commands cut short ----

TEST(refusals, every_setting_command_cut_short_changes_nothing) {
  unit u(configured());
  struct setting {
    std::uint16_t code;
    bytes payload;  // whole, and different from what the unit has
  };
  const setting settings[] = {
      {code::set_network_configuration, hex("0A 4E 09 09 FF FF 00 00 0A 4E 09 01")},
      {code::set_network_configuration_acknowledged, hex("0A 4E 09 09 FF FF 00 00 0A 4E 09 01")},
      {code::set_skm_address, hex("0A 4E 00 09")},
      {code::set_skm_value, hex("00 00 00 2A")},
      {code::set_management_network_identifier, hex("00 00 12 34")},
      {code::set_management_multicast_group, hex("EF 01 02 03")},
      {code::set_time_settings, hex("00") + with_length("ntp.example") + with_length("time.example")},
      {code::set_administrator_password, with_length("new password")},
      {code::set_modem_address_and_model, hex("0A 4E 00 07 3B")},
      {code::set_automatic_handoff, hex("00")},
      {code::manual_handoff, hex("00 00 00 03 00 00 00 01 01 01")},
      {code::manual_handoff_wide, hex("00 00 00 03 00 00 00 01 01 01")},
      {code::set_default_shoreline_distance, hex("40 24 00 00 00 00 00 00")},
      {code::set_stealth_mode, hex("01")},
      {code::set_tx_inhibit_on_acu_poll_failure, hex("00")},
      {code::set_tx_inhibit_on_shoreline_hit, hex("00")},
      {code::set_acu_configuration, with_length("seatel") + with_length("tcp 10.0.0.9 4001") + u32(1) + u32(1)},
      {code::configuration, u32(2) + hex("01 00")},
      {code::reset, hex("00")},
      {code::reset_by_value, u32(1)},
  };
  const std::string before = state_of(u);
  const std::size_t events = u.event_texts().size();
  const std::size_t passwords = u.count_calls("chpasswd");
  for (const setting& s : settings) {
    for (std::size_t length = 0; length < s.payload.size(); ++length) {
      SCOPED_TRACE(to_hex(u32(s.code)) + " cut at " + std::to_string(length));
      const bytes cut(s.payload.begin(), s.payload.begin() + static_cast<std::ptrdiff_t>(length));
      const bytes result = s.code > 0xFF ? u.call_wide(s.code, cut) : u.call(static_cast<std::uint8_t>(s.code), cut);
      ASSERT_FALSE(result.empty());
      EXPECT_EQ(result.front(), 0x81);
    }
  }
  EXPECT_EQ(state_of(u), before);
  EXPECT_EQ(u.event_texts().size(), events);
  EXPECT_EQ(u.count_calls("chpasswd"), passwords);
  EXPECT_EQ(u.count_calls("shutdown"), 0u);
}

// ---- configuration items that do not read ----

struct unreadable {
  const char* item;
  const char* kind;
  bytes content;
  bool refused;  // with an event "<item>: <reason>"
};

// An MDX50 chunk of size bytes, each line counted with its line end; a
// chunk holds at most 16,383.
std::string modem_chunk_of(std::size_t size) {
  const std::string line = "RX_FREQ#0=1450000000\n";
  std::string chunk;
  while (chunk.size() + 2 * line.size() <= size) chunk += line;
  chunk += std::string(size - chunk.size() - 1, 'X') + "\n";
  return "#ModemType:1\n" + chunk;
}

std::vector<unreadable> unreadable_items() {
  const bytes bounds = bound_file();
  const bytes areas = coordinated_areas();
  const bytes garbage = hex("01 02 FF 00") + text("garbage\n");
  return {
      {"service-areas", "empty", {}, true},
      {"service-areas", "truncated", text(service_areas.substr(0, 20)), true},
      {"service-areas", "garbage", garbage, true},
      {"coordinated-areas", "empty", {}, true},
      {"coordinated-areas", "truncated", bytes(areas.begin(), areas.end() - 5), true},
      {"coordinated-areas", "garbage", garbage, true},
      {"service-bounds-3", "empty", {}, true},
      {"service-bounds-3", "truncated", bytes(bounds.begin(), bounds.end() - 5), true},
      {"service-bounds-3", "garbage", garbage, true},
      // What comes before the first chunk is no setting: the only modem
      // configuration that does not read has a chunk over its limit.
      {"modem-config-3", "a chunk over its limit", text(modem_chunk_of(16384)), true},
      // An empty parameter file is a configuration of defaults, as the
      // unit's own already is.
      {"flash", "empty", {}, false},
      {"flash", "truncated",
       text("# ParamFile (TARV:1.5.1.1)\r\nMANAGEMENT-NETWORK-IDENTIFIER#0=77\r\nIP-ADDRESS#0=10.7"), true},
      {"flash", "garbage", garbage, true},
      {"active", "empty", {}, false},
      {"active", "truncated",
       text("# ParamFile (TARV:1.5.1.1)\r\nMANAGEMENT-NETWORK-IDENTIFIER#0=77\r\nIP-ADDRESS#0=10.7"), true},
      {"active", "garbage", garbage, true},
  };
}

class refused_items : public testing::Test {
 protected:
  refused_items() : u(configured()), before(state_of(u)) {}

  // Sent by way; the unit has handled it once it answers the next command.
  void check(const unreadable& c, const std::string& way, const std::function<void()>& send) {
    SCOPED_TRACE(std::string(c.item) + " " + c.kind + " over " + way);
    const std::size_t refusals = events_starting_with(u, std::string(c.item) + ": ");
    send();
    EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01")) << "the unit runs on";
    if (c.refused) {
      EXPECT_TRUE(eventually([&] { return events_starting_with(u, std::string(c.item) + ": ") == refusals + 1; }));
      // The event names the item, not the temporary file it came in, and
      // so keeps its reason.
      EXPECT_THAT(u.event_texts().back(), testing::Not(HasSubstr("/tmp/")));
    }
    EXPECT_EQ(state_of(u), before);
  }

  unit u;
  const std::string before;
};

TEST_F(refused_items, over_the_stream_service_alone_and_in_a_package) {
  for (const unreadable& c : unreadable_items()) {
    check(c, "the stream service", [&] {
      stream_client client(u.address());
      client.upload(c.item, c.content);
      client.finish();
      EXPECT_TRUE(client.closed_by_server());
    });
    check(c, "a package", [&] {
      stream_client client(u.address());
      client.upload("lzma", lzma_known_size(package_stream({{c.item, c.content}})));
      client.finish();
      EXPECT_TRUE(client.closed_by_server());
    });
  }
}

TEST_F(refused_items, a_file_cut_short_is_said_whole_in_its_event) {
  const bytes bounds = bound_file();
  const bytes areas = coordinated_areas();
  const std::pair<const char*, bytes> cut[] = {{"service-bounds-3", bytes(bounds.begin(), bounds.end() - 5)},
                                               {"coordinated-areas", bytes(areas.begin(), areas.end() - 5)}};
  for (const auto& [item, content] : cut) {
    stream_client client(u.address());
    client.upload(item, content);
    client.finish();
    const std::string event = std::string(item) + ": file ends before what it announces";
    EXPECT_TRUE(eventually([&] { return events_starting_with(u, event) == 1; })) << u.event_texts().back();
  }
  EXPECT_EQ(state_of(u), before);
}

TEST_F(refused_items, over_the_file_transfer_server) {
  kvnd::ferrycast::client_settings settings;
  settings.v2.wait = 500ms;
  for (const unreadable& c : unreadable_items()) {
    if (c.content.empty()) continue;  // an empty put is refused by the client itself
    // Version 1 selects the newer protocol, the server's.
    check(c, "file transfer", [&] { kvnd::ferrycast::put_file(1, u.address(), c.item, c.content, settings); });
  }
}

TEST_F(refused_items, the_other_items_of_a_package_are_still_applied) {
  const std::string other_modem = "#ModemType:1\nRX_FREQ#0=1460000000\n";
  stream_client client(u.address());
  client.upload(
      "lzma",
      lzma_known_size(package_stream({{"coordinated-areas", text("CAM")}, {"modem-config-4", text(other_modem)}})));
  client.finish();
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_TRUE(eventually([&] { return events_starting_with(u, "coordinated-areas: ") == 1; }));
  EXPECT_TRUE(eventually([&] { return read_file(u.state().file("db/modem-config-4")) == other_modem; }));
  EXPECT_EQ(state_of(u), before);
}

// An area's item names it by a plain decimal number: a sign or a blank
// before it names no area. A modem configuration of such a name is refused
// with its event; a service bound file is dropped without one.
TEST_F(refused_items, a_name_that_does_not_end_in_a_plain_number_names_no_area) {
  const bytes other_modem = text("#ModemType:1\nRX_FREQ#0=1460000000\n");
  const bytes other_bounds = kvnd::geo::write_service_bound_file({{2, "other", square(20 * deg), {}}});
  struct misnamed {
    std::string name;
    bytes content;
    bool refused;
  };
  const misnamed cases[] = {
      {"modem-config-+3", other_modem, true},         {"modem-config- 3", other_modem, true},
      {"modem-config-3 ", other_modem, true},         {"modem-config-", other_modem, true},
      {"modem-config-4294967299", other_modem, true}, {"service-bounds-+3", other_bounds, false},
      {"service-bounds- 3", other_bounds, false},     {"service-bounds-3x", other_bounds, false},
  };
  for (const misnamed& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t refusals = events_starting_with(u, c.name + ": invalid modem config filename");
    {
      stream_client client(u.address());
      client.upload("lzma", lzma_known_size(package_stream({{c.name, c.content}})));
      client.finish();
      EXPECT_TRUE(client.closed_by_server());
    }
    EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01")) << "the unit runs on";
    if (c.refused) {
      EXPECT_TRUE(eventually(
          [&] { return events_starting_with(u, c.name + ": invalid modem config filename") == refusals + 1; }));
    }
    EXPECT_EQ(state_of(u), before);
  }
}

// The reader ignores what comes before the first chunk header: a text
// without one (the editor's for an area without modem rows is empty) reads
// as no settings and replaces the stored file; so does a chunk at its limit.
TEST_F(refused_items, a_modem_configuration_without_a_chunk_is_taken_as_no_settings) {
  kvnd::ferrycast::client_settings settings;
  settings.v2.wait = 500ms;
  const bytes cases[] = {{},
                         text("#ModemTy"),
                         hex("01 02 FF 00") + text("garbage\n"),
                         text("RX_FREQ#0=1450000000\n"),
                         text(modem_chunk_of(16383))};
  const auto stored = [&](const bytes& content) {
    return eventually([&] { return read_file(u.state().file("db/modem-config-3")) == as_text(content); });
  };
  for (const bytes& content : cases) {
    SCOPED_TRACE(to_hex(bytes(content.begin(), content.begin() + std::min<std::ptrdiff_t>(content.size(), 12))));
    // Each way stores a variant of its own, so that every store is seen:
    // lines before the first chunk are no part of it.
    {
      stream_client client(u.address());
      client.upload("modem-config-3", content);
      client.finish();
    }
    EXPECT_TRUE(stored(content)) << "over the stream service";
    const bytes packed = text("\n") + content;
    {
      stream_client client(u.address());
      client.upload("lzma", lzma_known_size(package_stream({{"modem-config-3", packed}})));
      client.finish();
    }
    EXPECT_TRUE(stored(packed)) << "in a package";
    const bytes put = text("; notes\n\n") + content;
    kvnd::ferrycast::put_file(1, u.address(), "modem-config-3", put, settings);
    EXPECT_TRUE(stored(put)) << "over file transfer";
  }
  EXPECT_EQ(events_starting_with(u, "modem-config-3: "), 0u);
}

// ---- what a package may make the unit allocate ----

// A package of 28 KB whose header states a dictionary of 4 GiB, which the
// decoder would allocate as stated: refused on either way in, with the
// same event, before the dictionary is allocated.
TEST_F(refused_items, a_package_stating_a_dictionary_of_4_gib_is_refused_before_it_costs_memory) {
  bytes noise(28000);
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  bytes crafted = lzma_known_size(package_stream({{"modem-config-3", noise}}));
  for (std::size_t i = 1; i <= 4; ++i) crafted[i] = 0xFF;
  ASSERT_LT(crafted.size(), 29000u);
  const std::string event = "Upload of \"lzma\" not applied: unable to allocate buffers for lzma decompress";
  const std::size_t peak_kb = status_field(u.pid(), "VmHWM");
  {
    stream_client client(u.address());
    try {
      client.upload("lzma", crafted);
      ADD_FAILURE() << "taken";
    } catch (const std::exception& refused) {
      // The unit answers and closes; a reset may overtake the answer.
      if (std::string(refused.what()).find("unable to allocate") == std::string::npos) {
        EXPECT_THAT(refused.what(), testing::AnyOf(HasSubstr("Connection reset"), HasSubstr("Broken pipe")));
      }
    }
  }
  EXPECT_TRUE(eventually([&] { return events_starting_with(u, event) == 1; }));
  kvnd::ferrycast::client_settings settings;
  settings.v2.wait = 500ms;
  kvnd::ferrycast::put_file(1, u.address(), "lzma", crafted, settings);
  EXPECT_TRUE(eventually([&] { return events_starting_with(u, event) == 2; }));
  EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01")) << "the unit runs on";
  EXPECT_LT(status_field(u.pid(), "VmHWM"), peak_kb + 32 * 1024) << "no dictionary was allocated";
  EXPECT_EQ(state_of(u), before);
}

// ---- parameter files whose values do not convert ----

TEST_F(refused_items, a_parameter_file_is_checked_whole_before_any_manager_takes_a_value) {
  struct bad_file {
    const char* parameter;
    std::string line;
  };
  const bad_file cases[] = {
      {"IP-ADDRESS", "IP-ADDRESS#0=xyz"},
      {"FERRYCAST-IDLE-TIMEOUT", "FERRYCAST-IDLE-TIMEOUT#0=-1"},
      {"TICK-DELAY", "TICK-DELAY#0=soon"},
      {"REMOTE-MODEM-TYPE", "REMOTE-MODEM-TYPE#0=MDX99"},
      {"REGISTRATION-THRESHOLD", "REGISTRATION-THRESHOLD#0=-3"},
  };
  for (const char* item : {"active", "flash"}) {
    for (const bad_file& c : cases) {
      SCOPED_TRACE(std::string(item) + " " + c.line);
      // The network identifier belongs to the root, which takes its values
      // first.
      const std::string file = "# ParamFile (TARV:1.5.1.1)\r\nMANAGEMENT-NETWORK-IDENTIFIER#0=77\r\n" + c.line + "\r\n";
      const std::size_t refusals = events_starting_with(u, std::string(item) + ": ");
      {
        stream_client client(u.address());
        client.upload(item, text(file));
        client.finish();
        EXPECT_TRUE(client.closed_by_server());
      }
      ASSERT_TRUE(eventually([&] { return events_starting_with(u, std::string(item) + ": ") == refusals + 1; }));
      EXPECT_THAT(u.event_texts().back(), HasSubstr(c.parameter));
      EXPECT_EQ(state_of(u), before);
    }
  }
}

TEST_F(refused_items, a_stored_file_that_does_not_read_is_not_reverted_to) {
  u.state().write("tarvd-active.conf",
                  "# ParamFile (TARV:1.5.1.1)\r\nMANAGEMENT-NETWORK-IDENTIFIER#0=77\r\n"
                  "TICK-DELAY#0=soon\r\n");
  const bytes result = u.call(code::configuration, u32(1));
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(result.front(), 0x81);
  EXPECT_THAT(as_text(result), HasSubstr("TICK-DELAY"));
  EXPECT_EQ(u.call(code::read_management_network_identifier), hex("00 00 00 00"));
}

// ---- datagrams and commands the endpoint refuses ----

// One datagram to the unit's command port from sock; the reply, or nothing
// when none comes within a second.
std::optional<bytes> exchange(net::udp_socket& sock, const unit& u, const bytes& datagram) {
  sock.send_to(datagram, {u.address(), kvnd::multicommand::command_port});
  if (!sock.wait_readable(1000)) return std::nullopt;
  bytes reply(1544);
  net::endpoint from;
  reply.resize(sock.receive_from(reply, from));
  return reply;
}

bytes be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }

TEST(refusals, every_refused_datagram_and_command_is_counted_by_its_reason) {
  unit u;
  net::udp_socket sock;
  sock.open();
  sock.bind({net::ipv4::any(), 0});
  // Dropped without reply, each for its reason.
  const std::pair<const char*, bytes> dropped[] = {
      {"empty", {}},
      {"version 3", hex("03 43 01 E3 00 00")},
      {"frame type 0x42", hex("00 42 01 E3 00 00")},
      {"no count", hex("00 43")},
      {"a list cut short after a whole command", hex("00 43 02 18 00 00 18")},
  };
  for (const auto& [what, datagram] : dropped) EXPECT_EQ(exchange(sock, u, datagram), std::nullopt) << what;
  // Answered with the error result.
  const auto unknown = exchange(sock, u, hex("01 43 01 77 77 00 00"));
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(to_hex(bytes(unknown->begin(), unknown->begin() + 8)), "01 44 01 77 77 00 3D 80");
  const auto cut =
      exchange(sock, u, hex("00 43 01") + bytes{static_cast<std::uint8_t>(code::read_service_area)} + hex("00 00"));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(*cut, hex("00 44 01 00 0A 81") + text("underflow"));

  const auto counted = exchange(sock, u, hex("01 43 01 81 04 00 00"));
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(to_hex(*counted), to_hex(hex("01 44 01 81 04 00 3A 00 07") + be64(1) + be64(1) + be64(1) + be64(2) +
                                     be64(1) + be64(1) + be64(0)));
  EXPECT_EQ(code::read_command_rejections, 0x8104);

  const program_result shown = run_program({TARVCTL_PATH, "--host", u.address().to_string(), "status"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_THAT(shown.output, testing::EndsWith("\nrejected:  empty 1, version 1, frame type 1, short frame 2, "
                                              "unknown code 1, short for its code 1, not permitted 0\n"));
  const program_result json = run_program({TARVCTL_PATH, "--json", "--host", u.address().to_string(), "status"});
  EXPECT_THAT(json.output, HasSubstr(",\"rejected\":{\"empty\":1,\"version\":1,\"frame_type\":1,\"short_frame\":2,"
                                     "\"unknown_code\":1,\"short_payload\":1,\"source\":0}}"));
}

}  // namespace
