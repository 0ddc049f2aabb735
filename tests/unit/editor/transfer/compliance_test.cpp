// The compliance export from log records laid out by hand: the transmit
// inhibit stretches and their reasons, the stretches without a position, the
// service area in use, the period's bounds, the CSV table and the times the
// operator types.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/transfer/compliance.h"
#include "tests/support/scratch_dir.h"

namespace {

using editor::compliance_row;
using editor::event_record;
using editor::tracking_record;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::uint32_t t0 = 1700000000;  // 2023-11-14 22:13:20 UTC

// Times are seconds after t0. The two numbers are the same for all events here, so only the time
// and the text can make a difference to the report.
event_record event(std::uint32_t at, const std::string& text) { return {t0 + at, 4, 0, text}; }

// Degrees become millionths of a degree, so 49.5 is stored as 49500000 and the default satellite,
// -30000000, is 30.0W in the table. The flags value 1 gives the record a position but no modem
// group.
tracking_record position(std::uint32_t at, double lon, double lat, bool tx, std::int32_t satellite = -30000000) {
  tracking_record r;
  r.flags = 1;
  r.modem_model = 58;
  r.time = t0 + at;
  r.longitude = static_cast<std::int32_t>(lon * 1e6);
  r.latitude = static_cast<std::int32_t>(lat * 1e6);
  r.satellite_position = satellite;
  r.tx_allowed = tx;
  return r;
}

// A voyage of an hour and a half: a handoff, a coordinated area for ten
// minutes, a blockage that overlaps shoreline proximity, the antenna
// silent for 25 minutes, and a stretch still inhibited at the end.
const std::vector<event_record> events = {
    event(0, "Started."),
    event(2, "Transmit Enabled, ACU Tracking"),
    event(3, "Handoff succeeded to [1(2)] Atlantic West"),
    event(600, "Entered coordinated area 7"),
    event(1200, "Exited geographic blockage"),
    event(1500, "Handoff succeeded to [2(1)] Europe East"),
    event(1800, "Entered shoreline proximity"),
    event(1860, "Transmit Disabled, ACU Blockage"),
    event(1900, "Exited geographic blockage"),
    event(1950, "Transmit Enabled, ACU Tracking"),
    event(1951, "Modem OK"),
    event(5000, "Entered coordinated area 9"),
};
// The two records with transmit off, at 660 and 1860, lie inside stretches that events already
// open, so they add no stretch of their own. The steps between records are 650, 600, 600, 1500 and
// 640 seconds: only the fourth is longer than 1200.
const std::vector<tracking_record> tracking = {
    position(10, -6, 49.5, true),
    position(660, -4, 49.5, false),
    position(1260, -2, 49.5, true),
    position(1860, 0, 49.5, false, 9000000),
    position(3360, 1.5, 49.5, true, 9000000),
    position(4000, 2.0, 49.5, true, 9000000),
};

TEST(compliance, stretches_with_transmission_inhibited_and_their_reasons) {
  const auto report = editor::build_compliance(events, tracking, t0, t0 + 5400);
  ASSERT_EQ(report.inhibited.size(), 3u);
  EXPECT_EQ(report.inhibited[0].begin, t0 + 600);
  // The event at 1200 does not name the area, yet it ends the stretch that "Entered coordinated
  // area 7" began.
  EXPECT_EQ(report.inhibited[0].end, t0 + 1200);
  EXPECT_THAT(report.inhibited[0].reasons, ElementsAre("coordinated area 7"));
  EXPECT_EQ(report.inhibited[1].begin, t0 + 1800);
  // Two causes overlap here: the shoreline from 1800 and the blockage from 1860. The exit at 1900
  // does not end the stretch, since transmission stays disabled until the event at 1950. The
  // result is one stretch with both reasons, in the order they came.
  EXPECT_EQ(report.inhibited[1].end, t0 + 1950);
  EXPECT_THAT(report.inhibited[1].reasons, ElementsAre("shoreline proximity", "ACU Blockage"));
  EXPECT_FALSE(report.inhibited[1].open);
  EXPECT_EQ(report.inhibited[2].begin, t0 + 5000);
  // No event ends this one, so it is cut at the period's end and marked open.
  EXPECT_EQ(report.inhibited[2].end, t0 + 5400);
  EXPECT_TRUE(report.inhibited[2].open);
}

TEST(compliance, more_than_twenty_minutes_without_a_position_is_flagged) {
  const auto report = editor::build_compliance(events, tracking, t0, t0 + 5400);
  ASSERT_EQ(report.gaps.size(), 2u);
  EXPECT_EQ(report.gaps[0].begin, t0 + 1860);  // 25 minutes to the next fix
  EXPECT_EQ(report.gaps[0].end, t0 + 3360);
  EXPECT_EQ(report.gaps[1].begin, t0 + 4000);  // 23 minutes to the period's end
  EXPECT_EQ(report.gaps[1].end, t0 + 5400);
  // Exactly twenty minutes is within the bar.
  const auto edge = editor::build_compliance({}, {position(1200, 0, 0, true)}, t0, t0 + 2400);
  // The single fix is 1200 seconds from both ends of the period. One second more, as below, makes
  // the second half 1201 seconds and gives a gap there alone.
  EXPECT_TRUE(edge.gaps.empty());
  const auto after = editor::build_compliance({}, {position(1200, 0, 0, true)}, t0, t0 + 2401);
  EXPECT_EQ(after.gaps.size(), 1u);
}

TEST(compliance, the_period_starts_in_the_state_events_before_it_left) {
  // From inside the coordinated area, to before the blockage.
  const auto report = editor::build_compliance(events, tracking, t0 + 900, t0 + 1700);
  ASSERT_EQ(report.inhibited.size(), 1u);
  // The area was entered at 600, before the period, so the stretch starts at the period's own
  // start with the reason kept from that earlier event.
  EXPECT_EQ(report.inhibited[0].begin, t0 + 900);
  EXPECT_EQ(report.inhibited[0].end, t0 + 1200);
  EXPECT_THAT(report.inhibited[0].reasons, ElementsAre("coordinated area 7"));
  // Without this an empty table would pass the loop below unchecked.
  ASSERT_FALSE(report.rows.empty());
  for (const auto& row : report.rows) {
    EXPECT_GE(row.time, t0 + 900);
    EXPECT_LE(row.time, t0 + 1700);
  }
  const auto handoff = std::find_if(report.rows.begin(), report.rows.end(),
                                    [](const compliance_row& r) { return r.detail.starts_with("Handoff"); });
  ASSERT_NE(handoff, report.rows.end());
  // A handoff's own row already shows the area it leads to. The one at 3 is outside the period, so
  // the row found is the one at 1500.
  EXPECT_EQ(handoff->area, "2(1) Europe East");
  // The only fix within the period is at 1260, ahead of the handoff at 1500.
  const auto record = std::find_if(report.rows.begin(), report.rows.end(),
                                   [](const compliance_row& r) { return r.what == compliance_row::kind::position; });
  ASSERT_NE(record, report.rows.end());
  EXPECT_EQ(record->area, "1(2) Atlantic West") << "from the handoff before the period";
  EXPECT_EQ(record->satellite, "30.0W");
}

// The stretch runs from the first record with transmit off to the next with it on, here 60 to 120,
// and gets a fixed reason, as no event supplies one.
TEST(compliance, a_record_that_says_transmit_off_with_no_event_is_still_a_stretch) {
  // A unit that starts inside a coordinated area writes no event for it.
  const auto report = editor::build_compliance({event(0, "Started.")},
                                               {position(60, 0, 0, false), position(120, 0, 0, true)}, t0, t0 + 600);
  ASSERT_EQ(report.inhibited.size(), 1u);
  EXPECT_EQ(report.inhibited[0].begin, t0 + 60);
  EXPECT_EQ(report.inhibited[0].end, t0 + 120);
  EXPECT_THAT(report.inhibited[0].reasons, ElementsAre("transmit off in the tracking record"));
}

TEST(compliance, the_table) {
  tarv::testing::scratch_dir dir;
  const auto report = editor::build_compliance(events, tracking, t0, t0 + 5400);
  editor::write_compliance_csv(report, dir.file("period.csv"));
  const std::string csv = tarv::testing::read_file(dir.file("period.csv"));
  // The searches below mostly start and end with a line break, so they match whole lines, empty
  // fields included.
  EXPECT_THAT(csv, testing::StartsWith("Time (UTC),Record,Latitude,Longitude,Satellite,Service Area,Transmit,"
                                       "Until (UTC),Minutes,Detail\n"));
  EXPECT_THAT(csv, HasSubstr("\n2023-11-14 22:13:30,position,49.500000,-6.000000,30.0W,1(2) Atlantic West,allowed,,,"
                             "antenna tracking\n"));
  EXPECT_THAT(csv, HasSubstr("\n2023-11-14 22:23:20,event,,,,1(2) Atlantic West,inhibited,,,"
                             "Entered coordinated area 7\n"));
  // The entry at 600 gives two rows with the same time: the event above, and this stretch with its
  // end and length, 600 seconds or 10.0 minutes.
  EXPECT_THAT(csv, HasSubstr("\n2023-11-14 22:23:20,transmit inhibited,,,,,inhibited,2023-11-14 22:33:20,10.0,"
                             "coordinated area 7\n"));
  // From 1800 to 1950 is 150 seconds, hence 2.5. The reasons are joined with a semicolon, so the
  // detail needs no quotes.
  EXPECT_THAT(csv, HasSubstr("\n2023-11-14 22:43:20,transmit inhibited,,,,,inhibited,2023-11-14 22:45:50,2.5,"
                             "shoreline proximity; ACU Blockage\n"));
  EXPECT_THAT(
      csv,
      HasSubstr(
          "\n2023-11-14 22:44:20,no position,,,,,,2023-11-14 23:09:20,25.0,no position for more than 20 minutes\n"));
  // An open stretch says so in its detail, because the end time in its row is only the period's.
  EXPECT_THAT(csv, HasSubstr("coordinated area 9 (still at the period's end)\n"));
  EXPECT_THAT(csv, testing::Not(HasSubstr("Modem OK"))) << "only events about transmission and the area";
}

TEST(compliance, times_the_operator_types) {
  struct row {
    const char* text;
    std::optional<std::uint32_t> seconds;
  };
  // Parts left out count as zero: the date alone is midnight, 80000 seconds before t0, and the
  // time without seconds is 20 before it. After "@" the number is taken as seconds since 1970.
  // Refused are a month or hour out of range, an hour without minutes, another order of the date,
  // and "@" with no digits or with something after them.
  const row rows[] = {
      {"2023-11-14", 1699920000},
      {"2023-11-14T22:13", 1699999980},
      {"2023-11-14T22:13:20Z", t0},
      {"2023-11-14 22:13:20", t0},
      {"@1700000000", t0},
      {"2023-13-01", std::nullopt},
      {"2023-11-14T25:00", std::nullopt},
      {"2023-11-14 22", std::nullopt},
      {"14/11/2023", std::nullopt},
      {"@", std::nullopt},
      {"@12x", std::nullopt},
  };
  for (const row& r : rows) EXPECT_EQ(editor::parse_utc_time(r.text), r.seconds) << r.text;
}

}  // namespace
