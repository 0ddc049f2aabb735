// The editor's transfers and tarvcfg against the real tarvd as a sandboxed
// unit: a document made by the exchange code goes to the unit and comes
// back row for row over either transport (and through the file transfer on
// a link that loses a fifth of its data packets), a refused download keeps
// what came before it, both logs by both paths, an application package by
// both transports, and the command line's results and exit statuses.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/modem_config_text.h"
#include "editor/exchange/service_area_table.h"
#include "editor/transfer/configuration_transfer.h"
#include "editor/transfer/log_csv.h"
#include "editor/transfer/log_download.h"
#include "editor/transfer/stream_session.h"
#include "editor/transfer/unit_commands.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/bytes.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/eventually.h"
#include "tests/support/lzma_package.h"
#include "tests/support/nftables.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/run_program.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// ---- a document made by the exchange code ----

std::vector<kvnd::geo::geo_point> random_ring(std::size_t count, unsigned seed) {
  // The seed makes a ring repeatable from run to run with the same library, so a failed comparison
  // can be reproduced. fill() seeds with the area's id, which gives areas 3 and 7 different
  // points.
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::int32_t> longitude(-180000000, 180000000);
  std::uniform_int_distribution<std::int32_t> latitude(-80000000, 80000000);
  std::vector<kvnd::geo::geo_point> ring(count);
  // A braced list is evaluated left to right, so the longitude is drawn before the latitude in
  // every build. Function arguments would give no such order.
  for (auto& point : ring) point = {longitude(generator), latitude(generator)};
  return ring;
}

// Areas 3 and 7 with their modem configurations, converter profiles and
// service bounds (of `vertices` points each), and two coordinated areas.
void fill(editor::tarv_document& document, std::size_t vertices) {
  // Area 7's name carries backslash-quote and backslash-n sequences in the table text, so the
  // escaping of names is part of what must survive a transfer.
  std::istringstream table(
      "#sam2\n"
      "3,0,11700000,250000,-97000000,0,1,\"Beam three\",\"\",2\n"
      "7,0,12100000,500000,15000000,0,2,\"Beam \\\"seven\\\"\\nnorth\",\"ACU=1\",1\n");
  editor::read_service_area_table(document, table);
  // Area 3 gets types -1, 0 and 1 here and area 7 gets -1 and 2 below, so a comparison also covers
  // areas whose sets of modem types differ.
  std::istringstream modem3(
      "#ModemType:-1\n"
      "SK_REG_EXTRA#C1=C10100000007000F424000000000042C1D8000000003515DBE80\n"
      "#ModemType:0\nRX_FREQ=1450000000\nTX_FREQ=1550000000\n"
      "#ModemType:1\nSERVICE_AREA_ID=3\n");
  editor::read_modem_config_text(document, 3, modem3);
  std::istringstream modem7("#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n#ModemType:2\nMODCOD=7\n");
  editor::read_modem_config_text(document, 7, modem7);
  // One bound for each area. Its name and ring follow from the id, so bounds swapped between the
  // two areas would show up as a difference.
  for (const std::int64_t id : {3, 7}) {
    kvnd::geo::bound_record bound;
    bound.id = static_cast<std::uint32_t>(id);
    bound.name = "bound " + std::to_string(id);
    bound.vertices = random_ring(vertices, static_cast<unsigned>(id));
    bound.switching = {{64000, {1, 2, 3, 4}}};
    document.put_service_bounds(id, editor::encode_service_bounds({bound}));
  }
  // A single area, id 11, with three corner points. Its fields are set away from zero, apart from
  // tx_enabled.
  kvnd::geo::coordinated_area_record area;
  area.id = 11;
  area.tx_enabled = 0;
  area.shoreline_km = 12.5;
  area.vertices = {{-5000000, 50000000}, {-4000000, 50000000}, {-4000000, 51000000}};
  document.put_coordinated_areas(editor::encode_coordinated_areas({area}));
}

// Everything the document holds of a configuration, for comparison.
struct configuration {
  std::vector<editor::service_area_row> areas;
  std::vector<std::tuple<std::int64_t, int, editor::bytes>> modem_configs;
  std::vector<editor::converter_profile> converters;
  std::vector<editor::bytes> bounds;
  editor::bytes coordinated_areas;

  // The vectors compare element by element, so the same rows in another order count as a different
  // configuration.
  friend bool operator==(const configuration&, const configuration&) = default;
};

// Walks the document by its service area rows. Rows kept under an id that has no service area are
// therefore not seen, and a document without areas yields only its coordinated areas.
configuration contents(editor::tarv_document& document) {
  configuration c;
  c.areas = document.read_service_areas();
  for (const auto& area : c.areas) {
    document.for_each_modem_config(area.id, [&](int type, std::span<const std::uint8_t> content) {
      // The span does not own its data, so the content is copied for use after the callback has
      // returned.
      c.modem_configs.emplace_back(area.id, type, editor::bytes(content.begin(), content.end()));
    });
    c.converters.push_back(document.get_converter(area.id));
    // An area without bounds adds an empty entry, which keeps bounds in step with areas. The
    // refused download below relies on this when it calls contents() on a document that has areas
    // but no bounds.
    c.bounds.push_back(document.has_service_bounds(area.id) ? document.get_service_bounds(area.id) : editor::bytes{});
  }
  c.coordinated_areas = document.get_coordinated_areas();
  return c;
}

// For transfers that should run without asking anything: a question is recorded as a test failure,
// and the answer no lets the transfer come to its end rather than wait.
class no_questions final : public editor::questions {
 public:
  editor::answer ask(const editor::message& box) override {
    ADD_FAILURE() << "asked: " << box.text;
    return editor::answer::no;
  }
  bool save(editor::tarv_document&) override { return true; }
};

editor::communication_settings settings_for(unit& u, std::uint32_t rate) {
  editor::communication_settings settings;
  settings.address = u.address();
  settings.rate = rate;
  return settings;
}

// The unit has applied the upload once every file of it is in place.
bool applied(unit& u, editor::tarv_document& document) {
  for (const auto& [name, content] : editor::configuration_file_contents(document)) {
    const std::string path = u.state().file("db/" + name);
    if (!std::filesystem::exists(path) || read_file(path) != std::string(content.begin(), content.end())) return false;
  }
  return true;
}

// The parameter is the rate given to settings_for(). Tests declared with TEST_F on this fixture
// have no parameter, so they must name their rate themselves; GetParam() is valid only under
// TEST_P.
class configuration_round_trip : public testing::TestWithParam<std::uint32_t> {
 protected:
  configuration_round_trip() {
    sent.create_new();
    back.create_new();
  }
  // Returns void because the ASSERT macros need it. The transfer's success alone is not enough for
  // the tests: they go on to download or remove stored files, so this also waits up to ten seconds
  // for the unit to hold the last one.
  void upload(unit& u, std::uint32_t rate) {
    editor::transfer_host host{progress, questions};
    ASSERT_TRUE(editor::upload_configuration(settings_for(u, rate), sent, host));
    ASSERT_TRUE(eventually([&] { return applied(u, sent); }, 10s));
  }

  // Members are built in this order and destroyed in reverse, so the directory is there before the
  // two documents and outlasts them.
  private_tmpdir tmp;
  editor::tarv_document sent;
  editor::tarv_document back;
  editor::no_progress progress;
  no_questions questions;
};

TEST_P(configuration_round_trip, brings_back_every_row) {
  fill(sent, 50);
  unit u;
  upload(u, GetParam());
  editor::transfer_host host{progress, questions};
  ASSERT_TRUE(editor::download_configuration(settings_for(u, GetParam()), back, host));
  EXPECT_EQ(contents(back), contents(sent));
  // Two empty documents would also compare equal; the count of two areas rules that out.
  EXPECT_EQ(contents(back).areas.size(), 2u);
}

// 0: the TCP stream service; otherwise the file transfer at that rate.
INSTANTIATE_TEST_SUITE_P(transports, configuration_round_trip, testing::Values(0u, 20000u),
                         [](const auto& info) { return info.param == 0 ? "tcp" : "ferrycast2"; });

using lossy_link = configuration_round_trip;

// A fifth of the data packets towards the unit's data port is dropped. The
// polls are spared: the protocol gives a poll three tries, so a link that
// also dropped a fifth of them would fail a put now and then by design.
TEST_F(lossy_link, repairs_a_put_through_the_file_transfer) {
  if (!nftables_available()) GTEST_SKIP() << "no nftables in this kernel: cannot make a lossy link";
  fill(sent, 6000);
  unit u;
  const std::string rules =
      "table netdev tarv_link_loss {\n"
      "  chain to_unit { type filter hook egress device \"" +
      u.link() +
      "\" priority 0; policy accept;\n"
      "    udp dport " +
      std::to_string(kvnd::multicommand::ferrycast_data_port) +
      " meta length > 500 numgen random mod 100 < 20 counter drop; }\n"
      "}\n";
  ASSERT_EQ(run_program({"nft", "-f", u.state().write("loss.nft", rules)}).status, 0);
  upload(u, 20000);
  const std::string counted = run_program({"nft", "list", "table", "netdev", "tarv_link_loss"}).output;
  run_program({"nft", "delete", "table", "netdev", "tarv_link_loss"});
  EXPECT_THAT(counted, testing::Not(HasSubstr("packets 0 "))) << "datagrams were lost";

  editor::transfer_host host{progress, questions};
  ASSERT_TRUE(editor::download_configuration(settings_for(u, 0), back, host));
  EXPECT_EQ(contents(back), contents(sent));
}

TEST_F(configuration_round_trip, a_refused_bounds_file_is_named_and_what_came_before_stays) {
  fill(sent, 10);
  unit u;
  upload(u, 0);
  // The file is removed only after upload() has seen it in place; removed earlier, it could still
  // be written by the unit afterwards.
  std::filesystem::remove(u.state().file("db/service-bounds-7"));
  editor::transfer_host host{progress, questions};
  // The message is checked as well as the type, hence try and catch. The line after the call is
  // reached only if nothing was thrown, and an exception of another type leaves the test and fails
  // it.
  try {
    editor::download_configuration(settings_for(u, 0), back, host);
    ADD_FAILURE() << "no failure";
  } catch (const editor::unit_refusal& refused) {
    EXPECT_THAT(refused.what(), StartsWith("download of 'service-bounds-7' failed: "));
  }
  EXPECT_EQ(back.read_service_areas(), sent.read_service_areas());
  EXPECT_EQ(back.get_coordinated_areas(), sent.get_coordinated_areas());
  // The file that fails is that of area 7, yet area 3 is expected to have no bounds either, and no
  // modem configuration. What stays is the area rows and the coordinated areas.
  EXPECT_FALSE(back.has_service_bounds(3));
  EXPECT_THAT(contents(back).modem_configs, testing::IsEmpty());
}

// ---- an area whose modem rows were removed ----

// A document of count areas (from 1), each with an MDX50 part and a bound
// of the ring made for it (random unless given).
void fill_many(editor::tarv_document& document, int count,
               const std::function<std::vector<kvnd::geo::geo_point>(int)>& ring = {}) {
  std::string table = "#sam2\n";
  for (int id = 1; id <= count; ++id) {
    table += std::to_string(id) + ",0,11700000,250000,10000000,0,1,\"Beam " + std::to_string(id) + "\",\"\",2\n";
  }
  std::istringstream areas(table);
  editor::read_service_area_table(document, areas);
  for (int id = 1; id <= count; ++id) {
    std::istringstream modem("#ModemType:1\nRX_FREQ#0=" + std::to_string(1450000000 + id) + "\n");
    editor::read_modem_config_text(document, id, modem);
    kvnd::geo::bound_record bound;
    bound.id = 1;
    bound.name = "b" + std::to_string(id);
    bound.vertices = ring ? ring(id) : random_ring(8, static_cast<unsigned>(id));
    document.put_service_bounds(id, editor::encode_service_bounds({bound}));
  }
}

// A unit programming an MDX50 and reading a Seatel controller whose vessel
// lies still at 10 N 10 E, inside both areas.
TEST_F(configuration_round_trip, an_area_without_modem_rows_is_sent_empty_and_is_no_longer_used) {
  // Areas 1 and 2, both with bounds around 10 N 10 E, their satellite at
  // 10 E high in its sky.
  fill_many(sent, 2, [](int) {
    return std::vector<kvnd::geo::geo_point>{
        {5000000, 5000000}, {15000000, 5000000}, {15000000, 15000000}, {5000000, 15000000}};
  });
  scratch_dir modem_store;
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  modem_process modem(modem_store.path().string());
  acu_simulator seatel(TARV_SEATEL_SIM, {"--route", "10.0,10.0", "--speed", "0"}, net::ipv4::any());
  const std::string peer = unit::next_peer_address().to_string();
  unit_options options;
  options.defaults = {"REMOTE-MODEM-ADDRESS=" + peer,
                      "REMOTE-MODEM-TYPE=MDX50",
                      "ACU-TYPE=seatel",
                      "ACU-CONFIG=tcp " + peer + " " + std::to_string(seatel.endpoint().port),
                      "ACU-FREQBANDS=2",
                      "TICK-DELAY=200",
                      "HANDOFF-TICK-DELAY=200",
                      "SHORELINE-INHIBIT=0"};
  unit u(options);
  const auto has_event = [&](const std::string& wanted) {
    const auto events = u.event_texts();
    return std::find(events.begin(), events.end(), wanted) != events.end();
  };
  upload(u, 0);
  ASSERT_TRUE(eventually([&] { return has_event("Handoff succeeded to [1(1)] Beam 1"); }, 20s));

  sent.delete_modem_configs(1);
  upload(u, 0);
  EXPECT_EQ(read_file(u.state().file("db/modem-config-1")), "") << "the unit keeps no stale settings";
  ASSERT_TRUE(eventually([&] { return has_event("Handoff succeeded to [2(1)] Beam 2"); }, 20s));
  // The newest decisions say why the first area was left.
  const bytes trace = u.call_wide(code::read_decision_records, be32(0) + be32(10));
  EXPECT_THAT(std::string(trace.begin(), trace.end()), HasSubstr("no MDX50 part in its modem configuration"));
}

// ---- version and logs ----

class recorded_view final : public editor::log_download_view {
 public:
  // Each call is kept, so a test can require a single report; byte progress below keeps just the
  // latest pair.
  void items_downloaded(std::uint32_t count) override { counts.push_back(count); }
  void bytes_received(std::uint64_t done, std::uint64_t total) override { received = {done, total}; }
  bool cancelled() override { return false; }
  std::vector<std::uint32_t> counts;
  std::pair<std::uint64_t, std::uint64_t> received;
};

// getline drops the newline and yields no extra entry for the one that ends the file, but a
// carriage return would stay in the line.
std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(unit_logs, the_unit_is_current_and_its_event_log_reads_the_same_both_ways) {
  unit u;
  EXPECT_EQ(editor::query_unit_version(u.address(), true), 2);
  private_tmpdir tmp;
  recorded_view by_commands;
  recorded_view by_transfer;
  const std::string commands_csv = tmp.dir().file("commands.csv");
  const std::string transfer_csv = tmp.dir().file("transfer.csv");
  // The two downloads and the event_texts() call after them must see the same log: an event added
  // in between would break the comparisons.
  ASSERT_EQ(editor::download_event_log(settings_for(u, 0), commands_csv, by_commands), editor::log_outcome::completed);
  ASSERT_EQ(editor::download_event_log(settings_for(u, 256), transfer_csv, by_transfer),
            editor::log_outcome::completed);

  const std::vector<std::string> events = u.event_texts();
  const std::vector<std::string> lines = lines_of(commands_csv);
  // One line more than there are events, for the header; event i is therefore found at line i + 1.
  ASSERT_EQ(lines.size(), events.size() + 1);
  EXPECT_EQ(lines[0], "Time/Date, Severity Level, Category, Description");
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Only the description is compared with the unit's own texts. The time, severity and category
    // columns are covered by comparing the two files with each other.
    EXPECT_THAT(lines[i + 1], testing::EndsWith(", " + events[i]));
  }
  EXPECT_EQ(read_file(transfer_csv), read_file(commands_csv));
  // One element means one call: the count is reported once, with the full number of events.
  EXPECT_THAT(by_commands.counts, ElementsAre(events.size()));
  EXPECT_THAT(by_transfer.counts, ElementsAre(events.size()));
  EXPECT_EQ(by_transfer.received.first, by_transfer.received.second);
}

TEST(unit_logs, an_empty_tracking_log_and_clearing_the_event_log) {
  unit u;
  private_tmpdir tmp;
  recorded_view view;
  for (const std::uint32_t rate : {0u, 256u}) {
    const std::string csv = tmp.dir().file("track-" + std::to_string(rate) + ".csv");
    ASSERT_EQ(editor::download_tracking_log(settings_for(u, rate), csv, view), editor::log_outcome::completed);
    EXPECT_EQ(read_file(csv), editor::tracking_csv_header() + "\n");
  }
  class yes final : public editor::questions {
   public:
    editor::answer ask(const editor::message&) override { return editor::answer::yes; }
    bool save(editor::tarv_document&) override { return true; }
  } answer;
  EXPECT_TRUE(editor::clear_event_log(settings_for(u, 0), answer));
  EXPECT_TRUE(
      eventually([&] { return u.event_texts() == std::vector<std::string>{"Clear Event Log command invoked."}; }));
}

// ---- application code ----

std::string md5_of(const std::string& data) {
  // md5sum prints 32 hexadecimal digits and then the file name; only the digits belong in a
  // manifest.
  scratch_dir dir;
  return run_program({"md5sum", dir.write("data", data)}).output.substr(0, 32);
}

class application_code : public testing::TestWithParam<std::uint32_t> {};

TEST_P(application_code, is_installed_and_the_unit_restarts_into_it) {
  unit u;
  // The manifest's /opt/tarv is found below "root" in the unit's state directory, so the target is
  // made there before the package is sent.
  std::filesystem::create_directories(u.state().file("root/opt/tarv"));
  // The fields are the file's name, its octal mode, the target directory and the MD5 digest of its
  // content.
  const std::string manifest = "notes.txt,644,/opt/tarv," + md5_of("release notes") + "\r\n";
  const bytes package = xz_lzma(package_stream({{"manifest", text(manifest)}, {"notes.txt", text("release notes")}}));
  private_tmpdir tmp;
  const std::string app = tmp.dir().write("release.app", std::string(package.begin(), package.end()));
  editor::no_progress progress;
  no_questions questions;
  editor::transfer_host host{progress, questions};
  editor::upload_application_code(settings_for(u, GetParam()), app, host);
  // The wait also orders the test: the installed file is read only after the daemon has ended,
  // when the installation is over.
  EXPECT_TRUE(u.wait_exit().has_value()) << "the daemon ends so that the new programs run";
  EXPECT_EQ(read_file(u.state().file("root/opt/tarv/notes.txt")), "release notes");
}

INSTANTIATE_TEST_SUITE_P(transports, application_code, testing::Values(0u, 2000u),
                         [](const auto& info) { return info.param == 0 ? "tcp" : "ferrycast2"; });

// ---- signed application code ----

// Packages signed by tarvcfg sign with keys made by the openssl tool, sent
// as the editor sends them, to a unit with APPLICATION-KEY and to one
// without the parameter.
class signed_application_code : public testing::TestWithParam<std::uint32_t> {
 protected:
  signed_application_code() {
    for (const char* name : {"own", "other"}) {
      run_program({"openssl", "genpkey", "-algorithm", "ed25519", "-out", keys.file(std::string(name) + ".pem")});
      run_program({"openssl", "pkey", "-in", keys.file(std::string(name) + ".pem"), "-pubout", "-out",
                   keys.file(std::string(name) + ".pub")});
    }
  }

  // The manifest of notes.txt with the digest of content.
  static std::string manifest_of(const std::string& content) {
    return "; release\r\nnotes.txt,644,/opt/tarv," + md5_of(content) + "\r\n";
  }
  static bytes stream_of(const std::string& manifest, const std::string& notes) {
    return package_stream({{"manifest", text(manifest)}, {"notes.txt", text(notes)}});
  }
  // The package stream signed by tarvcfg sign with the key.
  bytes signed_stream(const bytes& stream, const std::string& key) {
    const std::string path = keys.write("package", std::string(stream.begin(), stream.end()));
    const program_result signing =
        run_program({TARVCFG_PATH, "sign", path, "--key", keys.file(key + ".pem"), "--output", path + ".signed"});
    EXPECT_EQ(signing.status, 0);
    const std::string signed_bytes = read_file(path + ".signed");
    return bytes(signed_bytes.begin(), signed_bytes.end());
  }
  // The manifest of a package stream (its first file).
  static std::string manifest_in(const bytes& stream) {
    io::packet::input_stream in(stream.data(), stream.size());
    in.skip(4 + 4 + 8);
    const auto size = in.read<std::uint32_t>();
    return std::string(stream.begin() + 20, stream.begin() + 20 + size);
  }
  static std::string signature_line(const std::string& manifest) { return manifest.substr(0, manifest.find('\n') + 1); }

  struct sent_package {
    const char* name;
    bytes stream;
    const char* refusal;  // by the unit with the key; nullptr: installed
    bool installed_without_key;
  };

  // The packages of the cases, all with the notes "release notes" but for
  // the changed ones.
  std::vector<sent_package> cases() {
    const std::string notes = "release notes";
    const std::string changed = "release notez";
    const bytes good = signed_stream(stream_of(manifest_of(notes), notes), "own");
    const std::string line = signature_line(manifest_in(good));
    const bytes elsewhere = signed_stream(stream_of(manifest_of("other notes"), "other notes"), "own");
    return {
        {"unsigned", stream_of(manifest_of(notes), notes), "Application package refused: not signed", true},
        {"signed by another key", signed_stream(stream_of(manifest_of(notes), notes), "other"),
         "Application package refused: signature not valid for APPLICATION-KEY", true},
        {"one byte changed", stream_of(line + manifest_of(notes), changed),
         "MD5 file checksum failed for application file", false},
        {"one byte changed and its digest with it", stream_of(line + manifest_of(changed), changed),
         "Application package refused: signature not valid for APPLICATION-KEY", true},
        {"a signature from another package",
         stream_of(signature_line(manifest_in(elsewhere)) + manifest_of(notes), notes),
         "Application package refused: signature not valid for APPLICATION-KEY", true},
        {"signed", xz_lzma(good), nullptr, true},
    };
  }

  void send(unit& u, const bytes& stream) {
    // The packages go as the editor's ".app" files: LZMA-compressed.
    const bytes package = stream.front() == 0 ? xz_lzma(stream) : stream;
    const std::string app = tmp.dir().write("release.app", std::string(package.begin(), package.end()));
    editor::no_progress progress;
    no_questions questions;
    editor::transfer_host host{progress, questions};
    editor::upload_application_code(settings_for(u, GetParam()), app, host);
  }

  scratch_dir keys;
  private_tmpdir tmp;
};

TEST_P(signed_application_code, a_unit_with_a_key_installs_only_what_the_key_signed) {
  unit_options options;
  options.defaults = {"APPLICATION-KEY=" + keys.file("own.pub")};
  unit u(options);
  std::filesystem::create_directories(u.state().file("root/opt/tarv"));
  std::vector<std::string> events = {"Started."};
  for (const sent_package& c : cases()) {
    SCOPED_TRACE(c.name);
    send(u, c.stream);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(u.wait_exit().has_value()) << "the daemon ends so that the new programs run";
      EXPECT_EQ(read_file(u.state().file("root/opt/tarv/notes.txt")), "release notes");
      continue;
    }
    events.push_back(c.refusal);
    EXPECT_TRUE(eventually([&] { return u.event_texts().size() == events.size(); }, 20s));
    EXPECT_EQ(u.event_texts(), events);
    EXPECT_FALSE(std::filesystem::exists(u.state().file("root/opt/tarv/notes.txt")));
    // What the client can ask afterwards: the newest upload's record.
    std::uint8_t after[4];
    io::packet::output_stream(after, sizeof after).write<std::uint32_t>(static_cast<std::uint32_t>(events.size() - 2));
    EXPECT_TRUE(eventually([&] {
      const bytes outcome = u.call_wide(code::read_upload_outcomes, bytes(after, after + sizeof after));
      return std::string(outcome.begin(), outcome.end()).find(c.refusal) != std::string::npos;
    }));
  }
}

TEST_P(signed_application_code, a_unit_without_the_parameter_installs_all_but_the_corrupted_one) {
  unit_options options;
  options.supervised = true;
  options.without = {"APPLICATION-KEY"};
  unit u(options);
  ASSERT_EQ(read_file(u.state().file("tarvd-default.conf")).find("APPLICATION-KEY"), std::string::npos);
  std::filesystem::create_directories(u.state().file("root/opt/tarv"));
  for (const sent_package& c : cases()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(u.state().file("root/opt/tarv/notes.txt"));
    const std::size_t starts = u.count_calls("killntp.sh");
    const std::size_t events = u.event_texts().size();
    send(u, c.stream);
    if (!c.installed_without_key) {
      EXPECT_TRUE(eventually([&] { return u.event_texts().size() == events + 1; }, 20s));
      EXPECT_EQ(u.event_texts().back(), "MD5 file checksum failed for application file");
      EXPECT_FALSE(std::filesystem::exists(u.state().file("root/opt/tarv/notes.txt")));
      continue;
    }
    u.wait_restarted(starts);
    EXPECT_TRUE(std::filesystem::exists(u.state().file("root/opt/tarv/notes.txt")));
    const std::vector<std::string> texts = u.event_texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], std::string(c.name) == std::string("unsigned")
                                           ? "Application package installed without a signature"
                                           : "Application package installed without checking its signature: "
                                             "no APPLICATION-KEY");
  }
}

TEST_P(signed_application_code, the_editor_signs_what_it_sends_with_the_key_it_is_given) {
  unit_options options;
  options.defaults = {"APPLICATION-KEY=" + keys.file("own.pub")};
  unit u(options);
  std::filesystem::create_directories(u.state().file("root/opt/tarv"));
  const bytes package = xz_lzma(stream_of(manifest_of("release notes"), "release notes"));
  const std::string app = tmp.dir().write("release.app", std::string(package.begin(), package.end()));
  editor::no_progress progress;
  no_questions questions;
  editor::transfer_host host{progress, questions};
  editor::upload_application_code(settings_for(u, GetParam()), app, host, keys.file("own.pem"));
  EXPECT_TRUE(u.wait_exit().has_value()) << "the daemon ends so that the new programs run";
  EXPECT_EQ(read_file(u.state().file("root/opt/tarv/notes.txt")), "release notes");
  EXPECT_EQ(read_file(app), std::string(package.begin(), package.end())) << "the operator's file stays as it was";
}

INSTANTIATE_TEST_SUITE_P(transports, signed_application_code, testing::Values(0u, 2000u),
                         [](const auto& info) { return info.param == 0 ? "tcp" : "ferrycast2"; });

// ---- tarvcfg ----

struct cli_result {
  int status;
  std::string out;
  std::string err;
};

// Runs the program to its end and returns what it wrote. The output goes to files, not pipes, so a
// long output cannot fill a pipe and block the child while this process waits for it. It also
// means that the program sees no terminal.
cli_result tarvcfg(const std::vector<std::string>& arguments) {
  scratch_dir dir;
  const std::string out = dir.file("out");
  const std::string err = dir.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {TARVCFG_PATH};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // The pointers refer into the strings of args, so args must be complete before this loop; a
  // later insertion could move the strings. The list ends with a null pointer, as posix_spawn
  // requires.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself and does not set errno. It does not search PATH,
  // so TARVCFG_PATH must be a path that works as it stands.
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start tarvcfg");
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal gives -1, which no exit status can equal. The files are read
  // before dir is destroyed, because the result is built first.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

TEST_F(signed_application_code, tarvcfg_sign_refuses_what_it_cannot_sign) {
  const bytes package = xz_lzma(stream_of(manifest_of("release notes"), "release notes"));
  const std::string app = keys.write("release.app", std::string(package.begin(), package.end()));
  const std::string no_manifest = keys.write("plain.app", std::string(1, '\0') + std::string(3, '\0'));
  struct refusal {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const refusal cases[] = {
      {{"sign", app}, 2, "tarvcfg: sign wants --key\n"},
      {{"sign", app, "--key", keys.file("missing.pem")},
       3,
       "tarvcfg: cannot read the private key file '" + keys.file("missing.pem") + "'\n"},
      {{"sign", app, "--key", keys.file("own.pub")},
       3,
       "tarvcfg: '" + keys.file("own.pub") + "' holds no PEM private key\n"},
      {{"sign", keys.file("missing.app"), "--key", keys.file("own.pem")},
       3,
       "tarvcfg: cannot read the package file '" + keys.file("missing.app") + "'\n"},
      {{"sign", no_manifest, "--key", keys.file("own.pem")},
       3,
       "tarvcfg: the package's first file is not \"manifest\"\n"},
      {{"version", "--key", keys.file("own.pem")}, 2, "tarvcfg: --key and --output go with sign\n"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const cli_result run = tarvcfg(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, StartsWith(c.message));
  }
}

TEST(tarvcfg, takes_a_configuration_changes_it_and_puts_it_back) {
  unit u;
  private_tmpdir tmp;
  editor::tarv_document first;
  first.create_new();
  fill(first, 10);
  const std::string original = tmp.dir().file("original.tarv-config");
  first.save(original);
  const std::string address = u.address().to_string();

  ASSERT_EQ(tarvcfg({"upload", original, "--address", address, "--tcp"}).status, 0);
  ASSERT_TRUE(eventually([&] { return applied(u, first); }, 10s));
  const std::string copy = tmp.dir().file("copy.tarv-config");
  const cli_result downloaded = tarvcfg({"--address", address, "download", copy});
  ASSERT_EQ(downloaded.status, 0) << downloaded.err;
  EXPECT_EQ(downloaded.out, "");

  editor::tarv_document taken;
  taken.open_file(copy, {});
  EXPECT_EQ(contents(taken), contents(first));
  EXPECT_EQ(taken.get_int_property("address"), u.address().value()) << "the new document keeps the address";
  taken.delete_service_area(7);
  taken.save();
  taken.close();

  // The document's own address and rate; the file transfer carries it.
  ASSERT_EQ(tarvcfg({"upload", copy, "--wan-rate", "4000"}).status, 0);
  EXPECT_TRUE(eventually(
      [&] { return read_file(u.state().file("db/service-areas")).find("seven") == std::string::npos; }, 10s));
  EXPECT_EQ(tarvcfg({"--address", address, "version"}).out, "2\n");
}

// tarvcfg upload of the document at path to address, over the TCP stream
// service or, with a rate, through the file transfer.
cli_result tarvcfg_upload(const std::string& path, const std::string& address, const std::string& rate) {
  if (rate.empty()) return tarvcfg({"upload", path, "--address", address, "--tcp"});
  return tarvcfg({"upload", path, "--address", address, "--wan-rate", rate});
}

// At the packaged service's limit of 1024 descriptors, a configuration of
// 1,500 areas (3,001 files) is applied whole over either transport.
TEST(tarvcfg, applies_a_configuration_of_1500_areas_at_the_packaged_descriptor_limit) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const rlimit packaged{1024, files.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &packaged), 0);
  unit u;
  ::setrlimit(RLIMIT_NOFILE, &files);
  private_tmpdir tmp;
  editor::tarv_document document;
  document.create_new();
  fill_many(document, 1500);
  const std::string path = tmp.dir().file("large.tarv-config");
  document.save(path);
  const std::string address = u.address().to_string();
  for (const char* way : {"tcp", "file transfer"}) {
    SCOPED_TRACE(way);
    const cli_result result = tarvcfg_upload(path, address, way == std::string("tcp") ? "" : "50000");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(applied(u, document)) << "applied before tarvcfg ended";
    for (const std::string& event : u.event_texts()) EXPECT_THAT(event, testing::Not(HasSubstr("not applied")));
    for (const auto& entry : std::filesystem::directory_iterator(u.state().file("db"))) {
      std::filesystem::remove(entry.path());
    }
  }
}

// What the unit refuses of an upload ends tarvcfg with the refusal's status
// and the unit's reason, over either transport.
TEST(tarvcfg, says_what_the_unit_did_not_apply) {
  unit u;
  private_tmpdir tmp;
  editor::tarv_document document;
  document.create_new();
  fill(document, 10);
  // A chunk over the unit's limit, as an older editor could store it.
  document.put_modem_config(7, 1, editor::bytes(16500, 'x'));
  const std::string path = tmp.dir().file("refused.tarv-config");
  document.save(path);
  const std::string address = u.address().to_string();
  for (const char* way : {"tcp", "file transfer"}) {
    SCOPED_TRACE(way);
    const cli_result result = tarvcfg_upload(path, address, way == std::string("tcp") ? "" : "20000");
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err, "tarvcfg: The unit did not apply 1 of 6 files: modem-config-7: chunk buffer overrun\n");
    const editor::bytes bounds = document.get_service_bounds(7);
    EXPECT_EQ(read_file(u.state().file("db/service-bounds-7")), std::string(bounds.begin(), bounds.end()))
        << "the other files were applied";
  }
  // The editor's own upload says the same in its box.
  editor::no_progress progress;
  no_questions questions;
  editor::transfer_host host{progress, questions};
  try {
    editor::upload_configuration(settings_for(u, 0), document, host);
    ADD_FAILURE() << "no failure";
  } catch (const editor::unit_refusal& refused) {
    EXPECT_STREQ(refused.what(), "The unit did not apply 1 of 6 files: modem-config-7: chunk buffer overrun");
  }
}

TEST(tarvcfg, fetches_the_logs_as_csv) {
  unit u;
  private_tmpdir tmp;
  const std::string address = u.address().to_string();
  for (const std::vector<std::string>& way : {std::vector<std::string>{}, std::vector<std::string>{"--tcp"}}) {
    std::vector<std::string> events = {"--address", address, "events", tmp.dir().file("events.csv")};
    events.insert(events.end(), way.begin(), way.end());
    const cli_result result = tarvcfg(events);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no progress drawn where there is no terminal";
    const std::vector<std::string> lines = lines_of(tmp.dir().file("events.csv"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[1], testing::EndsWith(", Info, System, Started."));
    std::vector<std::string> track = {"--address", address, "track", tmp.dir().file("track.csv")};
    track.insert(track.end(), way.begin(), way.end());
    ASSERT_EQ(tarvcfg(track).status, 0);
  }
  ASSERT_EQ(tarvcfg({"--address", address, "clear-events"}).status, 0);
  EXPECT_TRUE(
      eventually([&] { return u.event_texts() == std::vector<std::string>{"Clear Event Log command invoked."}; }));
}

TEST(tarvcfg, gives_each_kind_of_failure_its_own_exit_status) {
  unit u;
  private_tmpdir tmp;
  const std::string address = u.address().to_string();
  struct failing {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const std::vector<failing> cases = {
      {{"version"}, 2, "tarvcfg: no unit address: give --address\n"},
      {{"--address", address, "frobnicate"}, 2, "tarvcfg: unknown command frobnicate\n"},
      {{"--address", address, "upload", tmp.dir().file("missing.tarv-config")},
       3,
       "tarvcfg: cannot open the document " + tmp.dir().file("missing.tarv-config") +
           ": there is no file of that name; give the path of a .tarv-config document\n"},
      {{"--address", address, "app-upload", tmp.dir().file("missing.app"), "--tcp"},
       3,
       "tarvcfg: unable to open file\n"},
      {{"--address", address, "events", tmp.dir().file("no/such/dir.csv")}, 3, "tarvcfg: unable to open file\n"},
      {{"--address", address, "--tcp", "download", tmp.dir().file("new.tarv-config")},
       5,
       "tarvcfg: download of 'coordinated-areas' failed: "},
  };
  for (const failing& c : cases) {
    const cli_result result = tarvcfg(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_THAT(result.err, StartsWith(c.message));
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.dir().file("new.tarv-config")));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.dir().path())) << "no temporary document left behind";
  // Where no unit answers: the timeout of the command port.
  const cli_result silent = tarvcfg({"--address", u.peer_address().to_string(), "version"});
  EXPECT_EQ(silent.status, 4);
  EXPECT_EQ(silent.err, "tarvcfg: A timeout occured processing your request!\n");
}

}  // namespace
