// tarvd as a sandboxed unit, reached over its TCP stream service from
// another network namespace: the configuration items of the daemon's
// managers, a configuration package as the editor sends it, and application
// packages, after which the daemon ends and its supervisor starts it again.
// The daemon's search for the console finds only what runs in its sandbox's
// own PID namespace: the stand-in started there, not one beside the sandbox.
// The test itself runs in a private PID namespace as well, so that a sandbox
// without one could reach no console of the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/geo/coordinated_area_file.h"
#include "common/io/input_stream.h"
#include "common/mcmd/catalogue.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/lzma_package.h"
#include "tests/support/named_process.h"
#include "tests/support/run_program.h"
#include "tests/support/stream_client.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

// A coordinated area around 0°N 0°E that forbids transmission.
bytes coordinated_areas() {
  // The vertices form a square centred on the origin, so the zero position sent by
  // area_result_at_origin lies well inside it and not on an edge.
  kvnd::geo::coordinated_area_file file;
  kvnd::geo::coordinated_area_record area;
  area.id = 5;
  area.tx_enabled = 0;
  area.vertices = {{-1000000, -1000000}, {1000000, -1000000}, {1000000, 1000000}, {-1000000, 1000000}};
  file.areas.push_back(area);
  return kvnd::geo::write_coordinated_area_file(file);
}

// The leading fields, 3 and 8, are the identifiers listed_areas must return. The text is compared
// whole with both the stored file and the download, so every byte counts.
const std::string service_areas =
    "#sam2\n"
    "3,0,11700000,250000,-97000000,0,1,\"Beam three\",\"\",0\n"
    "8,0,12100000,500000,15000000,0,2,\"Beam eight\",\"opt\",0\n";

// The areas the unit lists: their identifiers.
std::vector<std::uint32_t> listed_areas(unit& u) {
  const bytes result = u.call(code::list_service_areas, hex("00 00 00 00 00 00 00 10"));
  io::packet::input_stream in(result.data(), result.size());
  in.skip(1);
  in.skip(4);
  std::vector<std::uint32_t> ids;
  // Each record has to be consumed to its end, even the fields not wanted here, or the next
  // identifier would be read from the middle of a record. A count of zero gives an empty list.
  for (auto count = in.read<std::uint32_t>(); count > 0; --count) {
    ids.push_back(in.read<std::uint32_t>());
    in.skip(24);
    in.read_text();
    in.read_text();
    in.skip(4);
  }
  return ids;
}

// The area result of the test-position command at 0°N 0°E.
std::uint8_t area_result_at_origin(unit& u) {
  // The result is the fourth byte of the reply, so the reply must hold at least four.
  return u.call(code::test_position, hex("00 00 00 00 00 00 00 00 00 00 00 0A"))[3];
}

class upload_service : public testing::Test {
 protected:
  // Skipping here keeps the test body from running, so no unit is started. application_package
  // inherits the check.
  void SetUp() override {
    if (!in_private_processes()) GTEST_SKIP() << "needs a private PID namespace (tests/tools/private-processes)";
  }
};

TEST_F(upload_service, configuration_items_download) {
  unit u;
  // The save comes first because the flash download is compared with the file it writes, and
  // because it logs the event looked for at the end.
  ASSERT_EQ(u.call(code::save_to_flash), bytes{});  // saves the active file
  stream_client client(u.address());
  EXPECT_EQ(as_text(client.download("flash")), read_file(u.state().file("tarvd-active.conf")));
  EXPECT_THAT(as_text(client.download("active")), HasSubstr("IP-ADDRESS#0=" + u.address().to_string() + "\r\n"));

  const bytes log = client.download("eventlog");
  io::packet::input_stream in(log.data(), log.size());
  const auto count = in.read<std::uint32_t>();
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each entry is six bytes that are passed over, then its text.
    in.skip(6);
    texts.push_back(in.read_text());
  }
  // Nothing may be left over: together with the count this shows that the entries were split at
  // the right places.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(texts, u.event_texts());
  EXPECT_THAT(texts, Contains("Configuration saved."));
  client.finish();
}

TEST_F(upload_service, parameter_files_uploaded_as_active_and_as_flash) {
  unit u;
  // Asks the unit afresh at each call, so that eventually can poll it.
  const auto identifier = [&] { return u.call(code::read_management_network_identifier); };
  {
    stream_client client(u.address());
    client.upload("active", text("# ParamFile (TARV:1.5.1.1)\r\nMANAGEMENT-NETWORK-IDENTIFIER#0=77\r\n"));
    client.finish();
    EXPECT_TRUE(client.closed_by_server());
  }
  // 77 is 0x4D. The value is polled for, as the server closing the stream is not taken as proof
  // that the file has been applied.
  EXPECT_TRUE(eventually([&] { return identifier() == hex("00 00 00 4D"); }));
  // This has to be checked before the second upload, which writes the same file.
  EXPECT_EQ(read_file(u.state().file("tarvd-active.conf")), "") << "applied, not stored";

  // A value other than 77 is needed: the poll for 88 (0x58) cannot then be satisfied by what the
  // first upload left behind.
  const std::string flash = "# ParamFile (TARV:1.5.1.1)\r\nMANAGEMENT-NETWORK-IDENTIFIER#0=88\r\n";
  {
    stream_client client(u.address());
    client.upload("flash", text(flash));
    client.finish();
    EXPECT_TRUE(client.closed_by_server());
  }
  EXPECT_TRUE(eventually([&] { return identifier() == hex("00 00 00 58"); }));
  EXPECT_EQ(read_file(u.state().file("tarvd-active.conf")), flash);
}

TEST_F(upload_service, a_configuration_package_reaches_the_handoff_engine_and_the_geography) {
  unit u;
  // The starting state, no areas and result 0, ties the later values to the upload.
  EXPECT_TRUE(listed_areas(u).empty());
  EXPECT_EQ(area_result_at_origin(u), 0);

  // The eventlog entry is there to be refused; the other two must take effect all the same.
  const package_files files = {{"service-areas", text(service_areas)},
                               {"coordinated-areas", coordinated_areas()},
                               {"eventlog", text("uploads to the event log are refused")}};
  {
    stream_client client(u.address());
    client.upload("lzma", lzma_known_size(package_stream(files)));
    client.finish();
    EXPECT_TRUE(client.closed_by_server());
  }
  EXPECT_TRUE(eventually([&] { return listed_areas(u) == std::vector<std::uint32_t>{3, 8}; }));
  // Read once, not polled: it relies on the coordinated areas being in effect by the time the
  // service areas are listed.
  EXPECT_EQ(area_result_at_origin(u), 2) << "inside the uploaded area that forbids transmission";
  EXPECT_EQ(read_file(u.state().file("db/service-areas")), service_areas);
  EXPECT_EQ(text(read_file(u.state().file("db/coordinated-areas"))), coordinated_areas());

  stream_client again(u.address());
  EXPECT_EQ(as_text(again.download("service-areas")), service_areas);
  EXPECT_EQ(again.download("coordinated-areas"), coordinated_areas());
  again.finish();
  // An exact match, so neither the upload nor its refused entry may have logged anything.
  EXPECT_THAT(u.event_texts(), ElementsAre("Started."));
}

// ---- application packages ----

std::string md5_of(const std::string& data) {
  scratch_dir dir;
  // md5sum prints the digest as 32 hexadecimal digits followed by the file name; only the digest
  // goes into a manifest.
  return run_program({"md5sum", dir.write("data", data)}).output.substr(0, 32);
}

unit_options supervised() {
  unit_options options;
  options.supervised = true;
  return options;
}

class application_package : public upload_service {
 protected:
  // The caller chooses the digest claimed for the daemon: that of "new daemon" matches the packed
  // file, any other makes the check fail. The console's digest is always right, so a refusal can
  // come only from the daemon's entry.
  bytes package(const std::string& daemon_digest) {
    const std::string manifest =
        "; test release\r\n"
        "tarvd,755,/usr/sbin," +
        daemon_digest +
        "\r\n"
        "tarvc,755,/usr/bin," +
        md5_of("new console") + "\r\n";
    return xz_lzma(
        package_stream({{"manifest", text(manifest)}, {"tarvd", text("new daemon")}, {"tarvc", text("new console")}}));
  }
  // Returns once the server has closed the stream. What the package causes may still be under way,
  // so callers wait for it themselves.
  void send(unit& u, const bytes& compressed) {
    stream_client client(u.address());
    client.upload("lzma", compressed);
    client.finish();
    EXPECT_TRUE(client.closed_by_server());
  }
  // path must begin with a slash: "/usr/sbin" becomes "root/usr/sbin" in the unit's state
  // directory.
  std::string installed(unit& u, const std::string& path) { return u.state().file("root" + path); }

  scratch_dir programs;
};

TEST_F(application_package, is_installed_then_the_console_stopped_and_the_daemon_restarted) {
  unit u(supervised());
  std::filesystem::create_directories(installed(u, "/usr/sbin"));
  std::filesystem::create_directories(installed(u, "/usr/bin"));
  named_process console(programs, "tarvc", u.pid());
  named_process elsewhere(programs, "tarvc");  // a console of another unit on this machine
  // Counted before sending; taken later, the count might already include the restart that
  // wait_restarted looks for.
  const std::size_t starts = u.count_calls("killntp.sh");

  send(u, package(md5_of("new daemon")));
  EXPECT_EQ(console.ended_by(), SIGTERM);
  u.wait_restarted(starts);
  // Checked after the restart, when the old daemon can no longer stop anything. The zero wait only
  // asks whether the process has ended yet.
  EXPECT_EQ(elsewhere.ended_by(0ms), std::nullopt) << "a console outside the unit's sandbox was stopped";
  EXPECT_EQ(read_file(installed(u, "/usr/sbin/tarvd")), "new daemon");
  EXPECT_EQ(read_file(installed(u, "/usr/bin/tarvc")), "new console");
  // Zeroed so that a failed stat leaves no execute bits and the check below fails.
  struct stat status {};
  ::stat(installed(u, "/usr/sbin/tarvd").c_str(), &status);
  EXPECT_EQ(status.st_mode & 0111, 0111u) << "executable as the manifest says";
  // The two "Started." entries, one from each run, show that the log outlives the restart.
  EXPECT_THAT(u.event_texts(),
              ElementsAre("Started.", "Application package installed without a signature", "Started."));
}

TEST_F(application_package, that_fails_its_check_installs_nothing_and_stops_nothing) {
  unit u(supervised());
  std::filesystem::create_directories(installed(u, "/usr/sbin"));
  std::filesystem::create_directories(installed(u, "/usr/bin"));
  named_process console(programs, "tarvc", u.pid());
  const std::size_t starts = u.count_calls("killntp.sh");

  send(u, package(md5_of("another daemon")));
  // Waiting for the refusal's event gives the checks below their meaning: before the package is
  // handled, nothing would be installed or stopped anyway.
  EXPECT_TRUE(eventually([&] { return u.event_texts().size() == 2; }));
  EXPECT_THAT(u.event_texts(), ElementsAre("Started.", "MD5 file checksum failed for application file"));
  EXPECT_FALSE(std::filesystem::exists(installed(u, "/usr/sbin/tarvd")));
  // The console's own digest was right, so its absence shows that one bad file holds back the
  // whole package.
  EXPECT_FALSE(std::filesystem::exists(installed(u, "/usr/bin/tarvc")));
  EXPECT_EQ(console.ended_by(0ms), std::nullopt);
  EXPECT_EQ(u.count_calls("killntp.sh"), starts) << "the daemon runs on: a refused package is no reason to end";
  EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01"));
}

// Stored files of units that predate the parameters this unit added hold
// none of them: the unit starts on their built-in defaults (an application
// package then installs into the manifest's directories as they stand).
TEST_F(application_package, installs_on_a_unit_whose_files_lack_the_added_parameters) {
  unit_options options = supervised();
  options.without = {"UPLOAD-TIMEOUT", "FERRYCAST-IDLE-TIMEOUT", "APPLICATION-ROOT", "NTP-CONFIG-PATH"};
  options.defaults = {"TIME-DATE-MANUAL=true"};  // no NTP configuration to write
  unit u(options);
  // Guards the premise: if the stored file still held the parameter, the rest would prove nothing
  // about the default.
  ASSERT_EQ(read_file(u.state().file("tarvd.conf")).find("APPLICATION-ROOT#"), std::string::npos);
  EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01"));

  const std::string directory = u.state().file("installed");
  std::filesystem::create_directories(directory);
  // The manifest names the full directory, and the file is expected exactly there, with no "root"
  // in front as in the tests above.
  const std::string manifest = "tarvc,644," + directory + "," + md5_of("new console") + "\r\n";
  const std::size_t starts = u.count_calls("killntp.sh");
  send(u, xz_lzma(package_stream({{"manifest", text(manifest)}, {"tarvc", text("new console")}})));
  // No console runs in this test, so the restart must come about without one to stop.
  u.wait_restarted(starts);
  EXPECT_EQ(read_file(directory + "/tarvc"), "new console");
  EXPECT_THAT(u.event_texts(),
              ElementsAre("Started.", "Application package installed without a signature", "Started."));
}

}  // namespace
