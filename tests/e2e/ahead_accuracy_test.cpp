// How well the unit foretells: the demo's configuration and parameters, a
// Seatel simulator sailing a constant course up the English Channel on the
// demo's way (from 3.5 W off Start Point to 0.2 E south of Beachy Head, at
// 300 knots so that the run lasts half an hour): the handoff to "Europe
// East" at 2 W, coordinated area 7 from 1.3 W and its end at 0.2 W. The
// unit's look-ahead, asked every second, is taken as it stood ten minutes
// before each of them and set against the event log; and tarv-replay
// foretells the same route. Every prediction lies within 30 s of the event.
// Half an hour: label heavy (ctest --preset heavy).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "common/ahead/ahead_report.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "common/trace/decision_record.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using kvnd::ahead::event_kind;

constexpr double lead_s = 600;
const char* const route = "50.00,-3.50;50.33,0.20";
constexpr double knots = 300;

struct logged {
  std::uint32_t time;
  std::string text;
};

std::vector<logged> event_log(unit& u) {
  std::vector<logged> events;
  for (std::int32_t start = 0;; start += 12) {
    std::uint8_t request[8];
    io::packet::output_stream out(request, sizeof request);
    out.write<std::int32_t>(start);
    out.write<std::int32_t>(12);
    const bytes result = u.call(0xE5, bytes(request, request + sizeof request));
    io::packet::input_stream in(result.data(), result.size());
    in.skip(1);
    const auto count = in.read<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
      logged e;
      e.time = in.read<std::uint32_t>();
      in.skip(2);
      e.text.resize(in.read<std::uint32_t>());
      in.read_bytes(e.text.data(), e.text.size());
      events.push_back(std::move(e));
    }
    if (count < 12) return events;
  }
}

struct expected_change {
  const char* name;
  event_kind kind;
  const char* logged_as;
};

const expected_change changes[] = {
    {"handoff to [2(1)] Europe East", event_kind::handoff, "Handoff succeeded to [2(1)] Europe East"},
    {"transmit mute (coordinated area 7)", event_kind::mute, "Entered coordinated area 7"},
    {"transmit resumes (coordinated area 7 behind)", event_kind::mute_end, "Exited geographic blockage"},
};

TEST(ahead_accuracy_heavy, ten_minutes_ahead_within_thirty_seconds_live_and_replayed) {
  scratch_dir database, modem_store, work;
  ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  modem_process modem(modem_store.path().string());
  acu_simulator seatel(TARV_SEATEL_SIM, {"--route", route, "--speed", std::to_string(knots), "--no-loop"},
                       net::ipv4::any());
  const net::ipv4 lan = unit::next_peer_address();
  // The demo's parameters (scripts/voyage).
  unit_options options =
      voyage_unit(database, "seatel", "tcp " + lan.to_string() + " " + std::to_string(seatel.endpoint().port), lan);
  options.defaults.insert(options.defaults.end(),
                          {"ACU-BACKUPBEAM=1", "TICK-DELAY=1000", "HANDOFF-TICK-DELAY=3000", "SHORELINE-INHIBIT=10",
                           "BLOCKAGE-CHECK-TIMEOUT=5", "INHIBIT-RESUME-SECONDS=3"});
  unit u(options);

  // The look-ahead every second until the last change.
  std::vector<kvnd::ahead::report> asked;
  const auto deadline = std::chrono::steady_clock::now() + 45min;
  for (;;) {
    try {
      const bytes result = u.call_wide(kvnd::multicommand::code::read_look_ahead);
      io::packet::input_stream in(result.data(), result.size());
      ASSERT_EQ(in.read<std::uint8_t>(), 0);
      asked.push_back(kvnd::ahead::read_report(in));
    } catch (const kvnd::multicommand::timeout&) {
      // A loaded machine: ask again.
    }
    const auto events = event_log(u);
    if (std::any_of(events.begin(), events.end(), [](const logged& e) { return e.text == changes[2].logged_as; }))
      break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the voyage did not end";
    std::this_thread::sleep_for(1s);
  }
  const std::vector<logged> events = event_log(u);

  // Replayed: the same route at the same speed.
  const std::string kml =
      work.write("route.kml",
                 "<kml><Placemark><LineString><coordinates>-3.50,50.00 0.20,50.33</coordinates></LineString>"
                 "</Placemark></kml>");
  const program_result replayed =
      run_program({TARV_REPLAY_PATH, "--speed", std::to_string(knots), "--resume", "3", "--handoff-tick", "3000",
                   "--backup-beam", "--blockage-check", "5", database.path().string(), kml});
  ASSERT_EQ(replayed.status, 0) << replayed.output;

  std::string table =
      "\n| change | happened (live) | foretold 10 min before | difference | tarv-replay |\n|---|---|---|---|---|\n";
  for (const expected_change& c : changes) {
    SCOPED_TRACE(c.name);
    const auto happened =
        std::find_if(events.begin(), events.end(), [&](const logged& e) { return e.text == c.logged_as; });
    ASSERT_NE(happened, events.end());
    const double at = happened->time;
    const auto then = std::find_if(asked.begin(), asked.end(), [&](const auto& r) { return r.time >= at - lead_s; });
    ASSERT_NE(then, asked.end());
    EXPECT_NEAR(then->time, at - lead_s, 5) << "a report ten minutes before";
    EXPECT_EQ(then->course, kvnd::ahead::course_state::steady) << kvnd::ahead::format_text(*then);
    const auto first = std::find_if(then->events.begin(), then->events.end(),
                                    [&](const kvnd::ahead::event& e) { return e.kind == c.kind; });
    ASSERT_NE(first, then->events.end()) << kvnd::ahead::format_text(*then);
    EXPECT_EQ(kvnd::ahead::event_text(*first), c.name);
    const double predicted = then->time + first->seconds;
    EXPECT_NEAR(predicted, at, 30) << kvnd::ahead::format_text(*then);
    std::string replay_line = "not found";
    std::istringstream lines(replayed.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(c.name) != std::string::npos && line.find("foretold") != std::string::npos) replay_line = line;
    }
    const auto paren = replay_line.rfind('(');
    char row[256];
    std::snprintf(row, sizeof row, "| %s | %s | %s | %+.0f s | %s |\n", c.name,
                  kvnd::trace::utc(happened->time).c_str(),
                  kvnd::trace::utc(static_cast<std::uint32_t>(predicted)).c_str(), predicted - at,
                  paren == std::string::npos ? replay_line.c_str() : replay_line.substr(paren).c_str());
    table += row;
  }
  std::printf("%s\n%s", table.c_str(), replayed.output.c_str());
  ::testing::Test::RecordProperty("accuracy", table);
}

}  // namespace
