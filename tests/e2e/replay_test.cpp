// The demo route against the demo configuration, twice: live, with tarvd as
// a sandboxed unit, the MDX50 modem simulator and the Seatel simulator
// sailing a recorded track, and replayed by tarv-replay from the same track
// as NMEA sentences. Both must hand off alike. The same run then answers
// the operator's other questions: why the unit chose its beams (tarvctl
// explain), and what a regulator gets for the period (tarvcfg compliance);
// the KML files open in GDAL's ogrinfo; the logs saved as CSV files read as
// CSV in Python's csv module.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "tests/support/acu_simulator.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"
#include "tools/demo/demo_route.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::HasSubstr;

class modem_process {
 public:
  explicit modem_process(const std::string& store) {
    // On its own configuration, in no service area.
    std::vector<std::string> args{TARV_MODEM_SIM, "--model", "MDX50", "--area", "0", "--store", store};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the modem simulator");
    }
  }
  ~modem_process() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

struct fix {
  double seconds, latitude, longitude;
};

// The demo's way (tarv-demo-database --route), shortened: from its start in
// the Western Approaches up the Channel past coordinated area 7 to
// Dungeness, and back to the Lizard; a fix every 36 km or less, one a
// second, after a wait at the start while the unit starts (it is up in
// about a second; it must be before the vessel reaches the Western
// Channel at 5 W, 12 s after the start).
std::vector<fix> demo_route() {
  using tarv::demo::route;
  const tarv::demo::waypoint way[] = {route[0], route[1], route[2], route[3], route[4], route[3], route[2], route[1]};
  std::vector<fix> fixes{{0, way[0].latitude, way[0].longitude}};
  double t = 6;
  for (std::size_t leg = 1; leg < std::size(way); ++leg) {
    const auto& [lat0, lon0] = way[leg - 1];
    const auto& [lat1, lon1] = way[leg];
    const double km =
        std::hypot((lat1 - lat0) * 111.2, (lon1 - lon0) * 111.2 * std::cos(lat0 * 3.141592653589793 / 180));
    const int steps = static_cast<int>(std::ceil(km / 36));
    for (int k = 1; k <= steps; ++k) {
      fixes.push_back({t++, lat0 + (lat1 - lat0) * k / steps, lon0 + (lon1 - lon0) * k / steps});
    }
  }
  return fixes;
}

std::string seatel_track(const std::vector<fix>& fixes) {
  std::string text;
  char line[96];
  for (const fix& f : fixes) {
    std::snprintf(line, sizeof line, "%.1f %.6f %.6f 90\n", f.seconds, f.latitude, f.longitude);
    text += line;
  }
  return text;
}

std::string nmea_minutes(double degrees, int width) {
  const double whole = std::floor(std::fabs(degrees) + 1e-9);
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%09.6f", width, static_cast<int>(whole), (std::fabs(degrees) - whole) * 60);
  return text;
}

std::string nmea_track(const std::vector<fix>& fixes) {
  std::string text;
  for (const fix& f : fixes) {
    const long seconds = 43200 + static_cast<long>(f.seconds);  // from noon on 1 May 2024
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,%02ld%02ld%02ld.00,A,%s,%c,%s,%c,970.0,90.0,010524,,,A", seconds / 3600,
                  seconds % 3600 / 60, seconds % 60, nmea_minutes(f.latitude, 2).c_str(), f.latitude < 0 ? 'S' : 'N',
                  nmea_minutes(f.longitude, 3).c_str(), f.longitude < 0 ? 'W' : 'E');
    unsigned sum = 0;
    for (const char* c = body; *c != '\0'; ++c) sum ^= static_cast<unsigned char>(*c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\n", sum);
    text += "$" + std::string(body) + tail;
  }
  return text;
}

bool is_beam_change(const std::string& text) {
  return text.starts_with("Handoff succeeded to [") || text.starts_with("Transitioned from service bound ");
}

// The handoffs and bound transitions of tarv-replay's timeline, without
// their rules.
std::vector<std::string> replayed_changes(const std::string& timeline) {
  std::vector<std::string> changes;
  std::istringstream lines(timeline);
  for (std::string line; std::getline(lines, line);) {
    for (const char* start : {"Handoff succeeded to [", "Transitioned from service bound "}) {
      const auto at = line.find(start);
      if (at == std::string::npos) continue;
      const auto rule = line.find("  [", at);
      changes.push_back(line.substr(at, rule == std::string::npos ? std::string::npos : rule - at));
    }
  }
  return changes;
}

program_result ogrinfo(const std::string& path, const std::string& layer) {
  std::vector<std::string> args{"ogrinfo", "-ro", "-al", "-q", path};
  if (!layer.empty()) args.push_back(layer);
  return run_program(args);
}

TEST(replay, the_demo_route_hands_off_alike_live_and_replayed) {
  scratch_dir database, modem_store, work;
  ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  const std::vector<fix> route = demo_route();
  const std::string track = work.write("demo.track", seatel_track(route));
  const std::string nmea = work.write("demo.nmea", nmea_track(route));

  modem_process modem(modem_store.path().string());
  acu_simulator seatel(TARV_SEATEL_SIM, {"--track", track}, net::ipv4::any());
  const net::ipv4 lan = unit::next_peer_address();
  unit_options options;
  // The demo's parameters, with the voyage test's quicker ticks.
  options.defaults = {"REMOTE-MODEM-ADDRESS=" + lan.to_string(),
                      "REMOTE-MODEM-TYPE=MDX50",
                      "ACU-TYPE=seatel",
                      "ACU-CONFIG=tcp " + lan.to_string() + " " + std::to_string(seatel.endpoint().port),
                      "ACU-FREQBANDS=2",
                      "ACU-BACKUPBEAM=1",
                      "TICK-DELAY=500",
                      "HANDOFF-TICK-DELAY=1000",
                      "SHORELINE-INHIBIT=10",
                      "BLOCKAGE-CHECK-TIMEOUT=5",
                      "INHIBIT-RESUME-SECONDS=3"};
  for (const auto& entry : std::filesystem::directory_iterator(database.path())) {
    options.files.emplace_back("db/" + entry.path().filename().string(), read_file(entry.path().string()));
  }
  const auto started = static_cast<std::uint32_t>(std::time(nullptr));
  unit u(options);

  const std::vector<std::string> expected = {
      "Handoff succeeded to [1(1)] Atlantic West", "Transitioned from service bound 1 to 2.",
      "Handoff succeeded to [2(1)] Europe East", "Handoff succeeded to [1(2)] Atlantic West",
      "Transitioned from service bound 2 to 1."};
  std::vector<std::string> live;
  ASSERT_TRUE(eventually(
      [&] {
        live.clear();
        for (const std::string& text : u.event_texts()) {
          if (is_beam_change(text)) live.push_back(text);
        }
        return live.size() >= expected.size();
      },
      90s))
      << testing::PrintToString(live);
  EXPECT_EQ(live, expected);

  // Replayed from the same track.
  const std::string kml = work.file("replay.kml");
  const program_result replayed =
      run_program({TARV_REPLAY_PATH, "--tick", "500", "--handoff-tick", "1000", "--backup-beam", "--shoreline", "10",
                   "--blockage-check", "5", "--resume", "3", "--kml", kml, database.path().string(), nmea});
  ASSERT_EQ(replayed.status, 0) << replayed.output;
  EXPECT_EQ(replayed_changes(replayed.output), live) << replayed.output;
  EXPECT_THAT(replayed.output, HasSubstr("transmit inhibited: coordinated area 7\n"));

  // Its KML as GDAL reads it: the track by beam, and the stretches.
  const program_result track_layer = ogrinfo(kml, "Track");
  ASSERT_EQ(track_layer.status, 0);
  EXPECT_THAT(track_layer.output, HasSubstr("Name (String) = 1 Atlantic West"));
  EXPECT_THAT(track_layer.output, HasSubstr("Name (String) = 2 Europe East"));
  EXPECT_THAT(track_layer.output, HasSubstr("LINESTRING"));
  const program_result stretches = ogrinfo(kml, "Transmit inhibited");
  ASSERT_EQ(stretches.status, 0);
  EXPECT_THAT(stretches.output, HasSubstr("Name (String) = Transmit inhibited: coordinated area 7"));
  EXPECT_THAT(stretches.output, HasSubstr("begin (DateTime) = 2024/05/01 12:00:"));

  // Why: the rule of each handoff, with the candidates.
  const program_result explained =
      run_program({TARVCTL_PATH, "--host", u.address().to_string(), "--json", "explain", "40"});
  ASSERT_EQ(explained.status, 0);
  EXPECT_THAT(explained.output, HasSubstr("\"kind\":\"handoff\",\"rule\":\"first-area\""));
  EXPECT_THAT(explained.output, HasSubstr("{\"area\":4,\"bound\":1,\"usable\":true,\"chosen\":false,"
                                          "\"note\":\"area 1 comes first\"}"));
  EXPECT_THAT(explained.output, HasSubstr("\"rule\":\"left-coverage\""));
  EXPECT_THAT(explained.output, HasSubstr("\"kind\":\"bound-transition\",\"rule\":\"bound-change\""));
  EXPECT_THAT(explained.output, HasSubstr("\"kind\":\"transmit\",\"rule\":\"geography\""));
  const program_result people = run_program({TARVCTL_PATH, "--host", u.address().to_string(), "explain", "3"});
  ASSERT_EQ(people.status, 0);
  EXPECT_THAT(people.output, HasSubstr("\n  rule       "));

  // For the regulator: the period from half an hour before the start.
  const std::string csv = work.file("period.csv");
  const auto to = static_cast<std::uint32_t>(std::time(nullptr)) + 5;
  const program_result exported =
      run_program({TARVCFG_PATH, "--address", u.address().to_string(), "--tcp", "compliance", "--from",
                   "@" + std::to_string(started - 1800), "--to", "@" + std::to_string(to), csv});
  ASSERT_EQ(exported.status, 0) << exported.output;
  const std::string table = read_file(csv);
  std::istringstream rows(table);
  std::vector<std::string> stretch_rows, silent_rows;
  for (std::string row; std::getline(rows, row);) {
    if (row.find(",transmit inhibited,") != std::string::npos) stretch_rows.push_back(row);
    if (row.find(",no position,") != std::string::npos) silent_rows.push_back(row);
  }
  EXPECT_TRUE(std::any_of(stretch_rows.begin(), stretch_rows.end(), [](const std::string& r) {
    return r.find("coordinated area 7") != std::string::npos;
  })) << table;
  ASSERT_EQ(silent_rows.size(), 1u) << "from the period's start to the first tracking record: " << table;
  EXPECT_THAT(silent_rows[0], HasSubstr("no position for more than 20 minutes"));
  EXPECT_THAT(exported.output, HasSubstr("coordinated area 7"));
  const program_result compliance_kml = ogrinfo(work.file("period.kml"), "Transmit inhibited");
  ASSERT_EQ(compliance_kml.status, 0);
  EXPECT_THAT(compliance_kml.output, HasSubstr("coordinated area 7"));

  // The logs as CSV files, the event log by file transfer, the tracking log
  // by the read command: every row has the header's fields, descriptions
  // with commas included, and the modem part shows the link the modem runs.
  const std::string events_csv = work.file("events.csv"), track_csv = work.file("track.csv");
  const program_result events = run_program({TARVCFG_PATH, "--address", u.address().to_string(), "events", events_csv});
  ASSERT_EQ(events.status, 0) << events.output;
  const program_result tracking =
      run_program({TARVCFG_PATH, "--address", u.address().to_string(), "--tcp", "track", track_csv});
  ASSERT_EQ(tracking.status, 0) << tracking.output;
  const program_result event_rows = run_program({TARV_CSV_COLUMNS, events_csv, "Description"});
  EXPECT_EQ(event_rows.status, 0) << event_rows.output;
  EXPECT_THAT(event_rows.output, HasSubstr("\nDescription: Transmit Enabled, ACU Tracking\n"));
  EXPECT_THAT(read_file(events_csv), HasSubstr(", Info, ACU,\" Transmit Enabled, ACU Tracking\"\n"));
  const program_result track_rows =
      run_program({TARV_CSV_COLUMNS, track_csv, "Tx Frequency", "Tx Bandwidth", "Rx Frequency", "Rx Bit Rate"});
  EXPECT_EQ(track_rows.status, 0) << track_rows.output;
  EXPECT_THAT(track_rows.output, testing::ContainsRegex("^rows [1-9][0-9]* fields 24\n")) << track_rows.output;
  for (const char* zero : {"Frequency: 0.000GHz", "Bandwidth: 0.000KHz", "Bit Rate: 0\n", "N/A"}) {
    EXPECT_THAT(track_rows.output, testing::Not(HasSubstr(zero))) << track_rows.output;
  }
}

}  // namespace
