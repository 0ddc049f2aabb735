// Voyage replay: the tracks it reads (NMEA with checksums, dates and
// midnight, the tracking log as tarvcfg saves it, KML timed by a speed),
// the decisions and stretches of a voyage over a small configuration, with
// the rules and refusals the unit would give, and the map it draws.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"
#include "daemon/geo/shoreline_database.h"
#include "editor/document/tarv_document.h"
#include "editor/transfer/configuration_transfer.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tools/replay/map_image.h"
#include "tools/replay/replay_report.h"
#include "tools/replay/schedule.h"
#include "tools/replay/track_input.h"
#include "tools/replay/voyage_replay.h"
#include "tools/shoreline/shoreline_writer.h"

namespace {

using kvnd::acu::acu_state;
using testing::ElementsAre;
using testing::HasSubstr;
namespace trace = kvnd::trace;

// Positions are whole millionths of a degree in 32 bits: 8 W is -8000000, and 180 degrees still
// fit.
constexpr std::int32_t deg = 1000000;

// Wraps a body in "$", its checksum as two hex digits, and a line end, so that sentences can
// simply be joined. A test that wants a wrong checksum has to write the sentence out by hand.
std::string sentence(const std::string& body) {
  char sum[4];
  std::snprintf(sum, sizeof sum, "%02X", replay::nmea_checksum(body));
  return "$" + body + "*" + sum + "\n";
}

TEST(replay_track, nmea_fixes_with_their_dates) {
  const std::string text =
      sentence("GPRMC,235958.00,A,4930.0000,N,00800.0000,W,12.0,90.0,010524,,,A") +
      sentence("GPGGA,235958.00,4930.0000,N,00800.0000,W,1,08,1.0,5.0,M,48.0,M,,") +  // same fix
      "$GPRMC,235959.00,A,4930.0000,N,00759.0000,W,12.0,90.0,010524,,,A*00\n" +       // bad sum
      sentence("GPRMC,235959.50,V,4930.0000,N,00759.0000,W,12.0,90.0,010524,,,N") +   // invalid
      sentence("GNGGA,000001.00,4930.0000,N,00758.0000,W,1,08,1.0,5.0,M,48.0,M,,") +  // after midnight
      sentence("GPGSV,3,1,11,01,02,03,04") + "a line of something else\n" +
      sentence("GPRMC,000002.00,A,4930.6000,N,00757.5000,W,12.0,90.0,020524,,,A");
  // The 12 is a speed in knots. It matters for a line without times, as in the KML test below;
  // here the sentences bring their own.
  const replay::track t = replay::read_track_text(text, "voyage.nmea", 12);
  EXPECT_EQ(t.form, "NMEA");
  EXPECT_TRUE(t.dated);
  // Just the bad checksum counts as skipped. The invalid RMC, the GSV and the line of something
  // else are passed over without being counted.
  EXPECT_EQ(t.skipped, 1u) << "the sentence whose checksum is wrong";
  ASSERT_EQ(t.fixes.size(), 3u);
  // The date field is day, month, year, and 1714608000 is midnight at the start of 2 May 2024. The
  // GGA sentence with the same time and place as the first RMC adds no second fix.
  EXPECT_EQ(t.fixes[0].seconds, 1714608000 - 2);  // 2024-05-01 23:59:58 UTC
  EXPECT_EQ(t.fixes[0].longitude, -8 * deg);
  EXPECT_EQ(t.fixes[0].latitude, 49500000);
  EXPECT_EQ(t.fixes[1].seconds, 1714608000 + 1) << "a GGA after midnight belongs to the next day";
  EXPECT_EQ(t.fixes[2].seconds, 1714608000 + 2);
  // Degrees and minutes become millionths: 7 degrees 57.5 minutes west is -(7 + 57.5 / 60) =
  // -7.958333, and 49 degrees 30.6 minutes is 49.51.
  EXPECT_EQ(t.fixes[2].longitude, -7958333);
  EXPECT_EQ(t.fixes[2].latitude, 49510000);
}

TEST(replay_track, nmea_without_a_date_counts_from_its_start) {
  const std::string text = sentence("GPGGA,235959.00,1000.0000,S,17959.0000,E,1,08,1.0,5.0,M,48.0,M,,") +
                           sentence("GPGGA,000009.00,1000.0000,S,17959.5000,W,1,08,1.0,5.0,M,48.0,M,,") +
                           sentence("GPGGA,000019.00,1000.0000,S,17959.0000,W,0,00,,,M,,M,,");  // no fix
  const replay::track t = replay::read_track_text(text, "gga.nmea", 12);
  EXPECT_FALSE(t.dated);
  // The third sentence has fix quality 0 and empty fields, so it yields no position.
  ASSERT_EQ(t.fixes.size(), 2u);
  // From 23:59:59 to 00:00:09 is 10 s forward. Taken as bare times of day, the step would be
  // almost a day backwards.
  EXPECT_EQ(t.fixes[1].seconds - t.fixes[0].seconds, 10);
  EXPECT_EQ(t.fixes[0].latitude, -10 * deg);
  // 59.5 minutes are 0.9916667 degrees, rounded to the nearest millionth. The fix beyond the date
  // line keeps its own western sign and is not unrolled to more than 180 east.
  EXPECT_EQ(t.fixes[1].longitude, -179991667);
}

TEST(replay_track, the_tracking_log_as_tarvcfg_saves_it) {
  // The log's dates come in the form of the time locale, and in the C locale that is month first:
  // 05/01/24 is 1 May. Without this line the result would hang on whatever locale was set before.
  std::setlocale(LC_TIME, "C");
  const std::string text =
      "Time/Date, Longitude, Latitude, Satellite Position, Tx Enable, ACU Status, Tx Frequency, Tx Bandwidth\n"
      "05/01/24 12:00:00, -8.000000,49.500000, 30.0W, true, ON-Tracking, N/A, N/A\n"
      "05/01/24 12:01:00, N/A, N/A, N/A, N/A, N/A, N/A, N/A\n"
      "Error: Unsupported Modulation\n"
      // A row that cannot be shown, quoted over two lines.
      "\"Error: one, \"\"two\"\"\nthree\"\n"
      "05/01/24 12:02:00, -7.500000,49.500000, 30.0W, false, Off-Antenna Blockage, N/A, N/A\n";
  const replay::track t = replay::read_track_text(text, "track.csv", 12);
  EXPECT_EQ(t.form, "tracking log");
  EXPECT_TRUE(t.dated);
  // The row of N/A, the error row and the quoted row. The last spans two lines but is one record,
  // so a reader that split the text at line ends would count differently.
  EXPECT_EQ(t.skipped, 3u);
  ASSERT_EQ(t.fixes.size(), 2u);
  // Noon on 1 May 2024, UTC. The log puts longitude before latitude, and its status column gives
  // the fix its antenna state.
  EXPECT_EQ(t.fixes[0].seconds, 1714564800);
  EXPECT_EQ(t.fixes[0].state, acu_state::tracking);
  EXPECT_EQ(t.fixes[1].longitude, -7500000);
  EXPECT_EQ(t.fixes[1].state, acu_state::blockage);

  // A log in which not one row can be read is refused, not returned as an empty track.
  EXPECT_THROW(replay::read_track_text("Time/Date, Longitude\nyesterday, 1,2, a, b, c\n", "bad.csv", 12),
               std::runtime_error);
}

TEST(replay_track, a_kml_line_is_timed_by_the_speed) {
  const std::string text =
      "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><LineString>"
      "<coordinates>-8,49.5,0 -8,50.5,0\n -8,50.5 -7,50.5</coordinates></LineString></Placemark></Document></kml>";
  // KML lists longitude, latitude and an optional altitude, so points with and without the third
  // number are mixed here.
  const replay::track t = replay::read_track_text(text, "route.kml", 12);
  EXPECT_EQ(t.form, "KML");
  EXPECT_FALSE(t.dated);
  ASSERT_EQ(t.fixes.size(), 3u) << "a repeated point is one fix";
  // The clock starts at 0 on the first point and runs on with the distance: 60 nm at 12 knots take
  // 5 hours, or 18000 s. The 60 s leave room for the exact length of a degree.
  EXPECT_NEAR(t.fixes[1].seconds, 5 * 3600, 60) << "one degree of latitude, 60 nm at 12 knots";
  EXPECT_EQ(t.fixes[2].longitude, -7 * deg);

  // Three refusals: a point without a latitude, a document without a line, and text in none of the
  // known forms.
  EXPECT_THROW(replay::read_track_text("<kml><LineString><coordinates>-8</coordinates></LineString></kml>", "k", 12),
               std::runtime_error);
  EXPECT_THROW(replay::read_track_text("<kml></kml>", "empty.kml", 12), std::runtime_error);
  EXPECT_THROW(replay::read_track_text("12 49.5 -8\n", "plain.txt", 12), std::runtime_error);
}

// Four corners from the south-west, anticlockwise; the first one is not repeated at the end.
// Arguments are in degrees, west and south negative.
kvnd::geo::vertex_list box(double west, double south, double east, double north) {
  auto m = [](double degrees) { return static_cast<std::int32_t>(degrees * deg); };
  return {{m(west), m(south)}, {m(east), m(south)}, {m(east), m(north)}, {m(west), m(north)}};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The view is built with an explicit length, so zero bytes in the binary data do not cut it
  // short.
  io::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Mid-Atlantic, far from any shore: 10 covers 40-30 W, 20 covers 32-20 W,
// 30 is of another band, 40 has no MDX50 part; a coordinated area at 25 W.
class replay_voyage : public testing::Test {
 protected:
  replay_voyage() {
    // The third field from the left after the rate-like columns is not what the tests lean on; the
    // satellite's longitude (-30000000 for Ten, -20000000 for Twenty) and the last field are. That
    // last field is the band, and area 30 differs from the others there.
    io::replace_file(dir.file("service-areas"),
                     "#sam2\n"
                     "10,0,1450000000,2000000,-30000000,0,1,\"Ten\",\"\",2\n"
                     "20,0,1450000000,2000000,-20000000,0,2,\"Twenty\",\"\",2\n"
                     "30,0,1450000000,2000000,-25000000,0,2,\"Other band\",\"\",1\n"
                     "40,0,1450000000,2000000,-25000000,0,2,\"No MDX50\",\"\",2\n");
    // Ten and Twenty overlap from 32 W to 30 W, and the blockage tests place the vessel at 31 W
    // for that reason. The bounds of 30 and 40 cover the whole voyage, so it is band or modem, not
    // position, that rules those two out.
    write_bytes(dir.file("service-bounds-10"),
                kvnd::geo::write_service_bound_file({{1, "west", box(-40, 30, -30, 40), {}}}));
    write_bytes(dir.file("service-bounds-20"),
                kvnd::geo::write_service_bound_file({{1, "east", box(-32, 30, -20, 40), {}}}));
    write_bytes(dir.file("service-bounds-30"),
                kvnd::geo::write_service_bound_file({{1, "all", box(-50, 20, -10, 50), {}}}));
    write_bytes(dir.file("service-bounds-40"),
                kvnd::geo::write_service_bound_file({{1, "all", box(-50, 20, -10, 50), {}}}));
    // ModemType 1 gives an area an MDX50 part and 0 an MDX30 part. Area 40 gets the 0, so the
    // default modem cannot use it.
    for (const char* area : {"10", "20", "30"})
      io::replace_file(dir.file(std::string("modem-config-") + area), "#ModemType:1\nRX_FREQ#0=1\n");
    io::replace_file(dir.file("modem-config-40"), "#ModemType:0\nRX_FREQ#0=1\n");
    kvnd::geo::coordinated_area_file areas;
    // The box lies wholly inside Twenty's coverage, so the vessel meets it after the handoff from
    // Ten. Its tx_enabled is zero, which makes it forbid transmission.
    areas.areas = {{5, 0, 0, 0, box(-25.5, 30, -24.5, 40)}};
    write_bytes(dir.file("coordinated-areas"), kvnd::geo::write_coordinated_area_file(areas));
  }

  // Settings are taken by value, and the handoff tick is set over whatever the caller chose. Each
  // call builds a new voyage_replay, so nothing carries over from an earlier sail in the same
  // test; the last one stays in unit for tests that need its areas.
  replay::replay_result sail(const replay::track& voyage, replay::unit_settings settings = {}) {
    settings.handoff_tick_ms = 1000;
    unit.emplace(dir.path().string() + "/", TARV_SHORELINE_DIR, settings);
    return unit->run(voyage);
  }

  // Along 35 N from 38 W to 22 W, a degree a minute.
  static replay::track eastwards(std::optional<acu_state> state = std::nullopt) {
    replay::track t{"test", true, {}, 0, false};
    // Seventeen fixes from 12:00 to 12:16 UTC. Fix 8 stands on Ten's east edge at 30 W, and the
    // coordinated area is crossed between fix 12 at 26 W and fix 14 at 24 W.
    for (int i = 0; i <= 16; ++i) t.fixes.push_back({1714564800.0 + 60 * i, (-38 + i) * deg, 35 * deg, state});
    return t;
  }

  tarv::testing::scratch_dir dir;
  std::optional<replay::voyage_replay> unit;
};

TEST_F(replay_voyage, handoffs_with_the_rules_and_refusals_of_the_unit) {
  // Transmission resumes as soon as the vessel is out of the area.
  replay::unit_settings at_once;
  // Both holds are switched off, so the end of the inhibited stretch shows the area's edge itself
  // and not the waiting time after it.
  at_once.resume_s = 0;
  at_once.resume_margin_km = 0;
  const replay::replay_result result = sail(eastwards(), at_once);
  std::vector<std::string> handoffs;
  for (const auto& e : result.events) {
    // Bound transitions are collected too, so the exact list below also shows that there were
    // none.
    if (e.text.starts_with("Handoff") || e.text.starts_with("Transitioned")) handoffs.push_back(e.text);
  }
  EXPECT_THAT(handoffs, ElementsAre("Handoff succeeded to [10(1)] Ten", "Handoff succeeded to [20(1)] Twenty"));
  // These pointers lead into result.decisions and hold as long as result does.
  std::vector<const trace::decision_record*> beams;
  for (const auto& d : result.decisions) {
    if (d.kind == trace::decision_kind::handoff) beams.push_back(&d);
  }
  ASSERT_EQ(beams.size(), 2u);
  EXPECT_EQ(beams[0]->fired, trace::rule::first_area);
  // Twenty is missing because it does not cover 38 W. Areas 30 and 40 do, so they are noted
  // together with the reason they cannot be used.
  EXPECT_THAT(beams[0]->candidates,
              ElementsAre(trace::candidate_note{10, 1, true, true, ""},
                          trace::candidate_note{30, 1, false, false, "its band X is not the antenna's band Ku"},
                          trace::candidate_note{40, 1, false, false, "no MDX50 part in its modem configuration"}));
  EXPECT_EQ(beams[1]->fired, trace::rule::left_coverage);
  EXPECT_EQ(beams[1]->from_area, 10u);
  // Twenty has covered the vessel since 32 W, but the unit stays on Ten until its coverage ends. A
  // tick of 1 s moves the vessel a sixtieth of a degree, so a whole degree is ample room.
  EXPECT_GE(beams[1]->longitude, -30 * deg) << "only once 10 no longer covers the vessel";
  EXPECT_LE(beams[1]->longitude, -29 * deg);

  // The coordinated area from 25.5 W to 24.5 W, in one stretch.
  ASSERT_EQ(result.inhibited.size(), 1u);
  // first and last are indices into result.path, both included. The neighbours before first and
  // after last exist because the area is met in mid-voyage, and they show that the stretch is
  // neither too short nor too long.
  const auto& stretch = result.inhibited[0];
  EXPECT_THAT(stretch.reasons, ElementsAre("coordinated area 5"));
  EXPECT_GE(result.path[stretch.first].longitude, -25500000);
  EXPECT_LT(result.path[stretch.first - 1].longitude, -25500000);
  EXPECT_LT(result.path[stretch.last].longitude, -24500000);
  EXPECT_GE(result.path[stretch.last + 1].longitude, -24500000) << "the east edge is outside, as on the unit";
  std::vector<std::string> geography;
  for (const auto& e : result.events) {
    if (e.text.starts_with("Entered") || e.text.starts_with("Exited")) geography.push_back(e.text);
  }
  // The exit line is worded the same for a coordinated area and for the shoreline, so the line
  // "Entered" is the one that tells which it was.
  EXPECT_THAT(geography, ElementsAre("Entered coordinated area 5", "Exited geographic blockage"));

  std::ostringstream timeline;
  replay::write_timeline(timeline, result, {true, false, false});
  // The first area is chosen at the very start of the track, and the summary line below counts
  // that choice as a handoff.
  EXPECT_THAT(timeline.str(), HasSubstr("2024-05-01 12:00:00 UTC  35.000000 N  38.000000 W  "
                                        "Handoff succeeded to [10(1)] Ten  [first-area]\n"));
  EXPECT_THAT(timeline.str(), HasSubstr("  transmit inhibited: coordinated area 5\n"));
  EXPECT_THAT(timeline.str(), HasSubstr("2 handoffs, 0 bound transitions, 1 stretches with transmission inhibited"));
}

// Position noise at the edge of a zone: a fix every second, in and out.
class replay_wobble : public replay_voyage {
 protected:
  // A coast along 21 W from 34 N to 36 N, a vertex every 0.01 degree, in a
  // database of its own.
  replay_wobble() {
    tarv::shoreline::tile_grid grid(360, 180);
    kvnd::geo::vertex_list coast;
    // 201 vertices, 10000 millionths apart; number 100 lies exactly on 35 N. A vessel on that
    // parallel has it as its nearest vertex, and west_of_coast measures from that one point.
    for (int i = 0; i <= 200; ++i) coast.push_back({-21 * deg, 34 * deg + i * 10000});
    grid.add_segment(coast);
    tarv::shoreline::write_database(grid, shore.file("shoreline.idx"), shore.file("shoreline.dat"));
  }

  // The longitude at 35 N that lies km west of the coast's nearest vertex.
  static std::int32_t west_of_coast(double km) {
    // Bisection between a point nearer than km and one that is not. It starts from the coast
    // itself at distance 0 and from a degree further west, about 91 km at 35 N, so km has to lie
    // between these. West is negative, so near is the larger number.
    std::int32_t near = -21 * deg, far = -22 * deg;
    while (near - far > 1) {
      const std::int32_t mid = near + (far - near) / 2;
      const double d = kvnd::geo::shoreline_database::vertex_distance({{-21 * deg, 35 * deg}}, {mid, 35 * deg});
      (d < km ? near : far) = mid;
    }
    // The first millionth of a degree at which the distance is no longer below km.
    return far;
  }

  static replay::track wobble(const std::vector<std::int32_t>& longitudes) {
    replay::track t{"test", true, {}, 0, false};
    // One fix a second, so fix number and seconds since the start are the same. The expected first
    // and last indices in the tests below are worked out on that footing.
    for (std::size_t i = 0; i < longitudes.size(); ++i) {
      t.fixes.push_back({1714564800.0 + static_cast<double>(i), longitudes[i], 35 * deg, std::nullopt});
    }
    return t;
  }

  replay::replay_result sail_by_shore(const replay::track& voyage, replay::unit_settings settings) {
    // Like sail, but with the test's own shoreline database and a shoreline distance of 10 km,
    // whatever the caller set. With the default margin of 1 km, transmission resumes beyond 11 km.
    settings.handoff_tick_ms = 1000;
    settings.shoreline_km = 10;
    unit.emplace(dir.path().string() + "/", shore.path().string(), settings);
    return unit->run(voyage);
  }

  static std::vector<std::string> geography_events(const replay::replay_result& result) {
    std::vector<std::string> texts;
    for (const auto& e : result.events) {
      if (e.text.starts_with("Entered") || e.text.starts_with("Exited")) texts.push_back(e.text);
    }
    return texts;
  }

  tarv::testing::scratch_dir shore;
};

TEST_F(replay_wobble, at_the_edge_of_a_coordinated_area_transmission_stops_once) {
  // Ten times in and out across 25.5 W, then on westwards at a knot's pace.
  std::vector<std::int32_t> track(5, -25600000);
  for (int i = 0; i < 10; ++i) track.insert(track.end(), {-25499000, -25501000});
  for (int i = 0; i < 40; ++i) track.push_back(-25501000 - 100 * i);

  replay::unit_settings packaged;  // 30 s, 1 km
  const replay::replay_result held = sail(wobble(track), packaged);
  ASSERT_EQ(held.inhibited.size(), 1u);
  EXPECT_EQ(held.inhibited[0].first, 5u) << "at once on the first fix inside";
  // The vessel is out from fix 24 on and transmission resumes at fix 54, so 53 is the last one
  // held. By then it is at 25.5039 W, some 360 m from the edge: for a coordinated area the time
  // decides, not the 1 km margin.
  EXPECT_EQ(held.inhibited[0].last, 24u + 29) << "30 s after the last fix inside";
  EXPECT_THAT(geography_events(held), ElementsAre("Entered coordinated area 5", "Exited geographic blockage"));
  std::vector<const trace::decision_record*> transmit;
  for (const auto& d : held.decisions) {
    if (d.kind == trace::decision_kind::transmit) transmit.push_back(&d);
  }
  // Twenty crossings of the edge leave no more than four records; the changes to and fro during
  // the hold are not written one by one.
  ASSERT_EQ(transmit.size(), 4u) << "allowed at the first tick, then stopped, held, resumed";
  EXPECT_EQ(transmit[1]->fired, trace::rule::geography);
  EXPECT_EQ(transmit[1]->detail, "inside coordinated area 5");
  EXPECT_EQ(transmit[2]->fired, trace::rule::resume_wait);
  // The hold is a decision of its own with a different rule, but the verdict is the same as inside
  // the area: no transmission.
  EXPECT_FALSE(transmit[2]->transmit);
  EXPECT_EQ(transmit[2]->detail, "out of coordinated area 5 for 0 s: resumes after 30 s outside");
  EXPECT_TRUE(transmit[3]->transmit);
  EXPECT_EQ(transmit[3]->detail, "out of coordinated area 5 for 30 s");

  replay::unit_settings at_once;
  // The margin keeps its default here. That the stretches still fall apart shows again that it has
  // no part in coordinated areas.
  at_once.resume_s = 0;
  const replay::replay_result flapping = sail(wobble(track), at_once);
  EXPECT_EQ(flapping.inhibited.size(), 10u) << "without the resume time every fix inside is a stretch";
  EXPECT_EQ(geography_events(flapping).size(), 20u);
}

TEST_F(replay_wobble, near_the_shore_transmission_resumes_beyond_the_margin) {
  // 9.9 km is within the 10 km limit and 10.1 km is out of it; 10.6 km is out but inside the
  // margin, and 11.2 km is beyond both.
  const std::int32_t inside = west_of_coast(9.9), outside = west_of_coast(10.1);
  const std::int32_t within_margin = west_of_coast(10.6), beyond_margin = west_of_coast(11.2);
  std::vector<std::int32_t> track(5, west_of_coast(15));
  for (int i = 0; i < 10; ++i) track.insert(track.end(), {inside, outside});
  track.insert(track.end(), 40, within_margin);  // out long enough, but not far enough
  track.insert(track.end(), 10, beyond_margin);

  // Default settings: 30 s and 1 km. The vessel has been out for 30 s at fix 54, yet the fixes up
  // to 64 are at 10.6 km and keep transmission held. Fix 65, the first at 11.2 km, meets both
  // conditions at once.
  const replay::replay_result held = sail_by_shore(wobble(track), {});
  ASSERT_EQ(held.inhibited.size(), 1u);
  EXPECT_EQ(held.inhibited[0].first, 5u);
  EXPECT_EQ(held.inhibited[0].last, 5u + 20 + 40 - 1) << "until the first fix beyond the margin";
  EXPECT_THAT(held.inhibited[0].reasons, ElementsAre("near shoreline"));
  EXPECT_THAT(geography_events(held), ElementsAre("Entered shoreline proximity", "Exited geographic blockage"));
  const auto hold = std::find_if(held.decisions.begin(), held.decisions.end(),
                                 [](const trace::decision_record& d) { return d.fired == trace::rule::resume_margin; });
  // Checked before the iterator is followed: with no such decision it would be the end of the
  // list.
  ASSERT_NE(hold, held.decisions.end());
  EXPECT_EQ(hold->detail,
            "out of shoreline proximity for 0 s: resumes once no shoreline is within 11 km and after 30 s "
            "outside");

  replay::unit_settings at_once;
  at_once.resume_s = 0;
  // Unlike at the coordinated area, both values have to be zero here. At 10.1 km the vessel would
  // otherwise still be within the margin.
  at_once.resume_margin_km = 0;
  EXPECT_EQ(sail_by_shore(wobble(track), at_once).inhibited.size(), 10u);
}

TEST_F(replay_voyage, another_modem_or_band_changes_the_choice) {
  replay::unit_settings settings;
  settings.antenna_band = 1;
  const replay::replay_result x_band = sail(eastwards(), settings);
  ASSERT_FALSE(x_band.decisions.empty());
  // The area in use at the last fix. Area 30 covers the whole voyage, so nothing forces a change
  // on the way.
  EXPECT_EQ(x_band.path.back().area, 30u) << "only the X-band area";

  // Back to the defaults first, or the X band would still be set and area 40, which is of the
  // other band, would be ruled out.
  settings = {};
  settings.modem = kvnd::modem_model::mdx30;
  const replay::replay_result mdx30 = sail(eastwards(), settings);
  EXPECT_EQ(mdx30.path.back().area, 40u) << "only the area with an MDX30 part";
}

// A planned route's legs are sailed however long they are; a recorded
// track's fixes far apart leave a stretch with no position, where no tick
// decides.
TEST_F(replay_voyage, a_planned_route_is_sailed_leg_by_leg_and_a_recorded_gap_is_not) {
  // Returns the first handoff to area 20, or null if there was none. The pointer leads into the
  // result passed in, which must outlive it. The return type is spelled out because the two return
  // statements have different types.
  auto handoff_to_20 = [](const replay::replay_result& result) -> const trace::decision_record* {
    for (const auto& d : result.decisions) {
      if (d.kind == trace::decision_kind::handoff && d.to_area == 20) return &d;
    }
    return nullptr;
  };
  replay::unit_settings settings;
  // The leg is 16 degrees of longitude, about 790 nm or 65 hours. At a tick a minute the vessel
  // moves some 0.004 degrees, far less than the tenth of a degree allowed below.
  settings.tick_ms = 60000;  // the leg takes days at 12 knots

  const replay::track route = replay::read_track_text(
      "<kml><Placemark><LineString><coordinates>-38,35 -22,35</coordinates></LineString></Placemark></kml>",
      "route.kml", 12);
  // The route has no points between its ends, so a handoff near 30 W can come from nowhere but
  // positions worked out along the leg.
  ASSERT_EQ(route.fixes.size(), 2u);
  const replay::replay_result sailed = sail(route, settings);
  const trace::decision_record* on_the_way = handoff_to_20(sailed);
  ASSERT_NE(on_the_way, nullptr);
  EXPECT_NEAR(on_the_way->longitude, -30 * deg, deg / 10) << "where the vessel leaves Ten";
  EXPECT_EQ(on_the_way->fired, trace::rule::left_coverage);

  // The same two ends as the route, but as recorded fixes two hours apart.
  replay::track recorded{"test", true, {}, 0, false};
  recorded.fixes = {{1714564800.0, -38 * deg, 35 * deg, std::nullopt},
                    {1714564800.0 + 7200, -22 * deg, 35 * deg, std::nullopt}};
  const replay::replay_result with_a_gap = sail(recorded, settings);
  const trace::decision_record* at_the_fix = handoff_to_20(with_a_gap);
  ASSERT_NE(at_the_fix, nullptr);
  // Exact equality: the first tick with a position after the gap is the one at the last fix.
  EXPECT_EQ(at_the_fix->longitude, -22 * deg) << "no position between fixes two hours apart";
}

TEST_F(replay_voyage, a_long_blockage_in_the_track_turns_to_a_backup_beam) {
  // Blocked all along where 10 and 20 both cover the vessel.
  replay::track t{"test", true, {}, 0, false};
  // Fixes 20 to 99 are blocked. The last one not blocked is 19, and with a check time of 5 s the
  // change comes at second 24.
  for (int i = 0; i <= 120; ++i) {
    const bool blocked = i >= 20 && i < 100;
    t.fixes.push_back({1714564800.0 + i, -31 * deg, 35 * deg, blocked ? acu_state::blockage : acu_state::tracking});
  }
  replay::unit_settings settings;
  settings.backup_beam = true;
  settings.blockage_check_s = 5;
  const replay::replay_result result = sail(t, settings);
  const auto backup = std::find_if(result.decisions.begin(), result.decisions.end(),
                                   [](const trace::decision_record& d) { return d.fired == trace::rule::backup_beam; });
  ASSERT_NE(backup, result.decisions.end());
  // 31 W lies in the overlap of Ten and Twenty. Ten's coverage has not ended here, so it is the
  // blockage alone that drives the handoff.
  EXPECT_EQ(backup->from_area, 10u);
  EXPECT_EQ(backup->to_area, 20u);
  EXPECT_EQ(backup->time, 1714564800u + 24) << "five seconds after the last poll that was not blocked";
  ASSERT_FALSE(result.inhibited.empty());
  EXPECT_THAT(result.inhibited[0].reasons, ElementsAre("antenna blockage"));
}

TEST_F(replay_voyage, the_map_and_its_kml) {
  const replay::replay_result result = sail(eastwards());
  replay::write_replay_kml(dir.file("voyage.kml"), "voyage", result, *unit, true);
  const std::string kml = tarv::testing::read_file(dir.file("voyage.kml"));
  EXPECT_THAT(kml, HasSubstr("<name>Transmit inhibited: coordinated area 5</name>"));
  EXPECT_THAT(kml, HasSubstr("<name>10 Ten</name>"));
  // A time in UTC, since the track is dated.
  EXPECT_THAT(kml, HasSubstr("<begin>2024-05-01T12:00:00Z</begin>"));

  // A made-up piece of coast, so the picture does not depend on a shoreline database. These points
  // are in degrees, not millionths.
  const std::vector<replay::coast_segment> coast = {{{-40, 38}, {-20, 38}}};
  replay::draw_map(dir.file("voyage.png"), {"voyage", "period", 800, 600}, result, *unit, coast, {});
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(dir.file("voyage.png"))));
  EXPECT_EQ(image.size(), QSize(800, 600));
  // The track runs across the middle of the picture, below the legend: some
  // pixel of each beam's colour and of the stretch's red band lies on it.
  auto has = [&](const replay::colour& c) {
    for (int x = 0; x < image.width(); ++x) {
      for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y) {
        const QColor p = image.pixelColor(x, y);
        if (std::abs(p.red() - c.red) < 8 && std::abs(p.green() - c.green) < 8 && std::abs(p.blue() - c.blue) < 8)
          return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has(replay::beam_colour(unit->areas(), 10)));
  EXPECT_TRUE(has(replay::beam_colour(unit->areas(), 20)));
  EXPECT_FALSE(has(replay::beam_colour(unit->areas(), 30))) << "never used";
}

// The legend says what each mark of the map is: the beams on the track,
// the areas whose bounds only are drawn, the dashed edges, the coordinated
// area's box as it treats transmission.
TEST_F(replay_voyage, the_legend_names_every_kind_of_mark) {
  using mark = replay::legend_entry::mark;
  const replay::replay_result result = sail(eastwards());
  // Reduces each legend entry to its kind and text, in legend order, for a given set of
  // coordinated areas. The voyage and the map size stay the same, so differences come from those
  // areas.
  auto texts_of = [&](const std::vector<kvnd::geo::coordinated_area_record>& coordinated) {
    std::vector<std::pair<mark, std::string>> texts;
    for (const auto& e : replay::legend_entries({"voyage", "period", 1600, 1000}, result, *unit, coordinated)) {
      texts.emplace_back(e.kind, e.text);
    }
    return texts;
  };
  // The same box as in the configuration. Ten and Twenty are listed as beams because the voyage
  // used them; 30 and 40 were not used and appear with their bounds.
  kvnd::geo::coordinated_area_record forbidding{5, 0, 0, 0, box(-25.5, 30, -24.5, 40)};
  EXPECT_THAT(texts_of({forbidding}),
              ElementsAre(std::pair{mark::beam, "10 Ten"}, std::pair{mark::beam, "20 Twenty"},
                          std::pair{mark::bound_edge, "30 Other band: its service bounds"},
                          std::pair{mark::bound_edge, "40 No MDX50: its service bounds"},
                          std::pair{mark::bound_edge, "service bound edges, dashed in their area's colour"},
                          std::pair{mark::coordinated_forbidden, "coordinated area: no transmission inside"},
                          std::pair{mark::inhibited, "transmit inhibited"},
                          std::pair{mark::handoff, "handoff, a dashed line towards its satellite"}));
  kvnd::geo::coordinated_area_record allowing = forbidding;
  allowing.tx_enabled = 1;
  // A forbidding area near 100 E, far off the map. It must not bring its kind of mark into the
  // legend, neither beside the allowing area nor on its own.
  kvnd::geo::coordinated_area_record far_away{6, 0, 0, 0, box(100, 0, 101, 1)};
  EXPECT_THAT(
      texts_of({allowing, far_away}),
      testing::Contains(std::pair{mark::coordinated_allowed, std::string("coordinated area: transmission allowed")}));
  EXPECT_THAT(texts_of({far_away}), testing::Not(testing::Contains(testing::Field(&std::pair<mark, std::string>::first,
                                                                                  mark::coordinated_forbidden))));
}

// Where the antenna looks for each new satellite: in the timeline, the KML
// and the trace's candidates.
TEST_F(replay_voyage, the_look_angles_of_each_new_satellite) {
  // From 38 W on 35 N, a satellite at 30 W is 8 degrees to the east: atan(tan 8 / sin 35) is about
  // 13.8, so the azimuth is about 166. On a course of 90 that is 76 relative to the bow, and the
  // elevation is about 48.
  const replay::replay_result result = sail(eastwards());
  std::ostringstream timeline;
  replay::write_timeline(timeline, result, {true, false, false});
  // Due east along 35 N: the satellite at 30 W seen from 38 W lies east of
  // south, on the starboard beam.
  EXPECT_THAT(timeline.str(),
              testing::MatchesRegex("(.|\n)*Handoff succeeded to \\[10\\(1\\)\\] Ten  \\[first-area\\]\n"
                                    "2024-05-01 12:00:00 UTC  35.000000 N  38.000000 W    satellite az "
                                    "16[0-9]\\.[0-9]° \\(rel 7[0-9]\\.[0-9]°\\) el 4[0-9]\\.[0-9]°\n(.|\n)*"))
      << timeline.str();
  const auto handoff = std::find_if(result.events.begin(), result.events.end(),
                                    [](const replay::event_line& e) { return e.text.starts_with("Handoff"); });
  ASSERT_NE(handoff, result.events.end());
  // The look angles are optional on an event line, so their presence is checked before they are
  // read.
  ASSERT_TRUE(handoff->look);
  // Worked out anew for the place of the handoff and Ten's satellite, so the event must carry the
  // angles at that place and not at a later one.
  EXPECT_NEAR(handoff->look->azimuth, kvnd::geo::look_at({-38 * deg, 35 * deg}, 0, -30 * deg).azimuth, 1e-9);
  replay::write_replay_kml(dir.file("voyage.kml"), "voyage", result, *unit, true);
  EXPECT_THAT(tarv::testing::read_file(dir.file("voyage.kml")), HasSubstr("satellite az 16"));
  const auto first = std::find_if(result.decisions.begin(), result.decisions.end(),
                                  [](const trace::decision_record& d) { return d.fired == trace::rule::first_area; });
  ASSERT_NE(first, result.decisions.end());
  // looks runs parallel to candidates: entry i belongs to candidate i. The sizes have to agree
  // before the first entry is read.
  ASSERT_EQ(first->looks.size(), first->candidates.size());
  EXPECT_TRUE(first->looks[0].known);
}

TEST_F(replay_voyage, the_minimum_elevation_and_the_blockage_zones_as_on_the_unit) {
  replay::unit_settings high;
  // On 35 N a geostationary satellite stands at most about 49 degrees high, even when due south. A
  // minimum of 60 therefore leaves no usable area anywhere on the voyage.
  high.min_elevation = 60;  // both satellites stand near 48 degrees
  const replay::replay_result none = sail(eastwards(), high);
  EXPECT_TRUE(std::none_of(none.events.begin(), none.events.end(),
                           [](const replay::event_line& e) { return e.text.starts_with("Handoff"); }));

  // Blocked where 10 and 20 both cover the vessel, 20's satellite behind a
  // zone: the only backup is hidden, and the blockage order stands.
  replay::track t{"test", true, {}, 0, false};
  for (int i = 0; i <= 60; ++i) {
    // A millionth of a degree further west at each fix: no two positions are equal, yet the vessel
    // stays at 31 W as far as coverage goes.
    t.fixes.push_back({1714564800.0 + i, -31 * deg - i, 35 * deg, i >= 20 ? acu_state::blockage : acu_state::tracking});
  }
  replay::unit_settings zoned;
  zoned.backup_beam = true;
  zoned.blockage_check_s = 5;
  // The zone is the full circle, so Twenty's satellite is behind it whatever the vessel's heading.
  zoned.zones = kvnd::geo::parse_blockage_zones("0-360");
  const replay::replay_result result = sail(t, zoned);
  const auto backup = std::find_if(result.decisions.begin(), result.decisions.end(),
                                   [](const trace::decision_record& d) { return d.fired == trace::rule::backup_beam; });
  ASSERT_NE(backup, result.decisions.end());
  // A zone does not strike out the last backup there is: Twenty is still taken.
  EXPECT_EQ(backup->to_area, 20u);
}

// A planned route: what the look-ahead foretold ten minutes before each
// handoff and mute, against when it came.
TEST_F(replay_voyage, the_schedule_of_a_planned_route) {
  const replay::track route = replay::read_track_text(
      "<kml><Placemark><LineString><coordinates>-38,35 -22,35</coordinates></LineString></Placemark></kml>",
      "route.kml", 120);
  replay::unit_settings settings;
  // At 120 knots the route takes about six and a half hours. A tick of 5 s sets the grain of the
  // times compared below.
  settings.tick_ms = 5000;
  const replay::replay_result sailed = sail(route, settings);
  std::vector<replay::happening> expected;
  // Guards the four entries read next: the choice of Ten at the start, the handoff to Twenty, and
  // the start and end of the mute in the coordinated area.
  ASSERT_GE(sailed.happened.size(), 4u);
  EXPECT_EQ(sailed.happened[0].kind, kvnd::ahead::event_kind::handoff);
  EXPECT_EQ(sailed.happened[1].kind, kvnd::ahead::event_kind::handoff);
  EXPECT_EQ(sailed.happened[1].area, 20u);
  EXPECT_EQ(sailed.happened[2].kind, kvnd::ahead::event_kind::mute);
  EXPECT_EQ(sailed.happened[2].reason, kvnd::geo::coordinated_area_forbids);
  EXPECT_EQ(sailed.happened[3].kind, kvnd::ahead::event_kind::mute_end);

  const double lead = 600;
  // A second run of the same voyage on the same unit. The first run tells when each thing
  // happened; this one asks the look-ahead for its forecast 600 s before each of those times.
  const replay::replay_result asked = unit->run(route, replay::asking_times(sailed.happened, lead));
  const auto rows = replay::compare(sailed.happened, asked.forecasts, lead);
  // One row for each happening, in the same order, so the indices below match.
  ASSERT_EQ(rows.size(), sailed.happened.size());
  // Its asking time would lie 600 s before the start of the route, where there is no position to
  // ask from. The row stays in the table with a reason in place of a forecast.
  EXPECT_FALSE(rows[0].predicted) << "the first handoff comes at once";
  EXPECT_EQ(rows[0].otherwise, "too soon after the start to be foretold");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE(replay::happening_text(rows[i].actual, unit->areas()));
    ASSERT_TRUE(rows[i].predicted) << rows[i].otherwise;
    // Half a minute is six ticks. The forecast is optional, so the ASSERT above has to come before
    // it is read.
    EXPECT_NEAR(*rows[i].predicted, rows[i].actual.seconds, 30);
    EXPECT_NEAR(rows[i].asked, rows[i].actual.seconds - lead, 5.0) << "within a tick of the lead";
  }
  std::ostringstream table;
  // A planned route has no dates, so the times are written as "+" and the time since the first
  // fix, which is handed in for that purpose.
  replay::write_schedule(table, rows, unit->areas(), lead, route.dated, route.fixes.front().seconds);
  EXPECT_THAT(table.str(), testing::StartsWith("Predicted 10 min ahead by the unit's look-ahead:\n"));
  EXPECT_THAT(table.str(), testing::MatchesRegex("(.|\n)*  transmit mute \\(coordinated area 5\\) +foretold "
                                                 "\\+[0-9:]+ \\([+-][0-9]+ s\\)\n(.|\n)*"));
}

// The program: the same configuration as a document and as the unit's
// files gives the same timeline.
TEST_F(replay_voyage, a_document_replays_as_its_unit_files_do) {
  // Set up before the program is first run, since the checks further down look for anything it
  // leaves in this directory.
  tarv::testing::private_tmpdir tmp;
  tarv::testing::scratch_dir work;
  {
    // The block ends the document's life before the program opens the saved file.
    editor::tarv_document document;
    document.create_new();
    editor::read_configuration_directory(document, dir.path().string());
    document.save(work.file("atlantic.tarv-config"));
  }
  std::string nmea;
  for (int i = 0; i <= 16; ++i) {
    char body[96];
    // The voyage of eastwards() as NMEA: a minute and a degree for each sentence, from 38 W at
    // 12:00 to 22 W at 12:16. A body is 63 characters long, well within the buffer.
    std::snprintf(body, sizeof body, "GPRMC,12%02d00.00,A,3500.0000,N,%03d00.0000,W,60.0,90.0,010524,,,A", i, 38 - i);
    nmea += sentence(body);
  }
  const std::string track = work.write("atlantic.nmea", nmea);
  auto timeline = [&](const std::string& configuration) {
    // The same handoff tick as in sail, so that the program's decisions fall as closely spaced as
    // those of the fixture.
    const auto result = tarv::testing::run_program({TARV_REPLAY_PATH, "--handoff-tick", "1000", configuration, track});
    EXPECT_EQ(result.status, 0);
    // The lines before this name the configuration, which differs between the two runs. If the
    // marker is missing, substr throws and the test fails.
    return result.output.substr(result.output.find(" service areas\n"));  // after the lines naming the inputs
  };
  const std::string from_files = timeline(dir.path().string());
  EXPECT_THAT(from_files, HasSubstr("Handoff succeeded to [20(1)] Twenty  [left-coverage]\n"));
  EXPECT_EQ(timeline(work.file("atlantic.tarv-config")), from_files);

  // The map is drawn without a word on standard error, whether or not the
  // caller has a runtime directory of its own (sudo leaves none), and
  // nothing is left in the temporary directory.
  std::filesystem::create_directory(work.file("shared-runtime"));
  // Open to other users for reading, where a runtime directory should be private (0700). Qt has a
  // warning for that, and it must not reach the caller.
  std::filesystem::permissions(work.file("shared-runtime"), std::filesystem::perms(0755));
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{"-u", "XDG_RUNTIME_DIR"}, {"XDG_RUNTIME_DIR=" + work.file("shared-runtime")}}) {
    std::vector<std::string> command{"env"};
    command.insert(command.end(), environment.begin(), environment.end());
    // The shell takes the program as $0 and its arguments as $@. The order of the redirections
    // matters: standard error first goes to where standard output was, which is captured, and then
    // standard output is thrown away. The output is thus standard error alone, and exec passes the
    // program's own status on.
    command.insert(command.end(), {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null", TARV_REPLAY_PATH, "--png",
                                   work.file("atlantic.png"), dir.path().string(), track});
    const auto drawn = tarv::testing::run_program(command);
    EXPECT_EQ(drawn.status, 0);
    EXPECT_EQ(drawn.output, "") << environment.back();
    // Checked after each run, so leftovers are blamed on the environment that caused them.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.dir().path())) << environment.back();
  }

  // Two kinds of failure have their own status: 1 for a configuration that cannot be read, 2 for a
  // wrong command line.
  const auto refused = tarv::testing::run_program({TARV_REPLAY_PATH, work.file("none.tarv-config"), track});
  EXPECT_EQ(refused.status, 1);
  const auto wrong = tarv::testing::run_program({TARV_REPLAY_PATH, "--tick", "fast", dir.path().string(), track});
  EXPECT_EQ(wrong.status, 2);
}

// The events of a printed timeline, in order, without their times and
// places, the look angles under each handoff left out; a stretch's end
// without its length.
std::vector<std::string> timeline(const std::string& output) {
  // Time, latitude and longitude are matched but not captured, followed by exactly two spaces.
  // Extra indentation therefore stays at the front of the event.
  static const std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC +[0-9.]+ [NS] +[0-9.]+ [EW]  (.*)$)");
  std::vector<std::string> events;
  std::istringstream lines(output);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    // Headings and totals do not start with a time and a place, so they drop out here.
    if (!std::regex_match(text, match, line)) continue;
    std::string event = match[1];
    // The printed line has four spaces before "satellite". The pattern takes two of them, and the
    // other two mark it as belonging to the handoff above.
    if (event.starts_with("  satellite ")) continue;  // the look angles under a handoff
    // The length of a stretch is cut off, so the expected lists need not change with its exact
    // seconds.
    if (event.starts_with("transmit allowed again after ")) event = "transmit allowed again";
    events.push_back(event);
  }
  return events;
}

// The demo's tracks as shipped, against the demo's service database: the
// README's examples.
TEST(replay_demo, the_shipped_tracks_replay_against_the_demo_database) {
  // The number in round brackets is the service bound. On the way home Atlantic West is entered by
  // its bound 2, so the transition then runs from 2 to 1, the reverse of the way out.
  tarv::testing::private_tmpdir tmp;
  tarv::testing::scratch_dir database;
  // Builds the database afresh in a directory of its own. Without it neither replay can run, so a
  // failure ends the test here.
  ASSERT_EQ(tarv::testing::run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  const auto nmea = tarv::testing::run_program(
      {TARV_REPLAY_PATH, "--backup-beam", database.path().string(), TARV_SOURCE_DIR "/data/demo/voyage.nmea"});
  ASSERT_EQ(nmea.status, 0) << nmea.output;
  EXPECT_THAT(nmea.output, HasSubstr("voyage.nmea: NMEA, 307 positions, 2024-05-01 00:00:00 UTC to "
                                     "2024-05-03 03:00:00 UTC\n"));
  // Up the Channel: the Western Channel bound at 5 W, Europe East at 2 W,
  // coordinated area 7 south of the Isle of Wight, the shore off the Hook
  // of Holland; and the same the other way round.
  EXPECT_EQ(timeline(nmea.output), (std::vector<std::string>{
                                       "Handoff succeeded to [1(1)] Atlantic West  [first-area]",
                                       "Transitioned from service bound 1 to 2.  [bound-change]",
                                       "Handoff succeeded to [2(1)] Europe East  [left-coverage]",
                                       "transmit inhibited: coordinated area 7",
                                       "transmit allowed again",
                                       "transmit inhibited: near shoreline",
                                       "transmit allowed again",
                                       "transmit inhibited: coordinated area 7",
                                       "transmit allowed again",
                                       "Handoff succeeded to [1(2)] Atlantic West  [left-coverage]",
                                       "Transitioned from service bound 2 to 1.  [bound-change]",
                                   }))
      << nmea.output;

  // Its times are in the C locale's forms, as tarvcfg wrote them there.
  const auto tracking =
      tarv::testing::run_program({"env", "LC_ALL=C", TARV_REPLAY_PATH, "--backup-beam", "--blockage-check", "5",
                                  database.path().string(), TARV_SOURCE_DIR "/data/demo/voyage-track.csv"});
  ASSERT_EQ(tracking.status, 0) << tracking.output;
  EXPECT_THAT(tracking.output, HasSubstr("voyage-track.csv: tracking log, "));
  // Each text just has to occur somewhere in the output; neither the order nor the number of times
  // is checked, unlike for the NMEA track above.
  for (const char* line :
       {"Handoff succeeded to [1(1)] Atlantic West", "[backup-beam]", "Handoff succeeded to [2(1)] Europe East",
        "transmit inhibited: coordinated area 7", "transmit inhibited: near shoreline",
        "transmit inhibited: antenna blockage", "Transitioned from service bound 2 to 1."}) {
    EXPECT_THAT(tracking.output, HasSubstr(line)) << tracking.output;
  }
}

}  // namespace
