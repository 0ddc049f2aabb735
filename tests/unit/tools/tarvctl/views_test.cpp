// How tarvctl shows the unit's status and tracking records: positions as
// degrees with their hemisphere for people, signed degrees for scripts.

#include "tools/tarvctl/views.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

// Fills status and track records by hand and checks the text made for people and the JSON made for
// scripts, with no unit involved. Most checks look for a fragment, so other fields may change
// freely, but spacing and punctuation inside a fragment are part of what is tested. Optional parts
// of a status, such as geography and the look ahead, must leave no line behind when they are not
// set. Coordinates go in as whole millionths of a degree.
TEST(tarvctl_views, positions_carry_their_hemisphere) {
  struct case_ {
    std::int32_t latitude, longitude;
    const char* shown;
  };
  // Zero counts as N and E. The case of -500000 matters because its whole degrees are 0 and cannot
  // carry a sign, so the hemisphere must come from the full value. The poles and the date line are
  // the ends of the range.
  const case_ cases[] = {
      {49500000, -6433333, "49.500000 N  6.433333 W"},
      {-33858000, 151214000, "33.858000 S  151.214000 E"},
      {0, 0, "0.000000 N  0.000000 E"},
      {-90000000, -180000000, "90.000000 S  180.000000 W"},
      {-500000, 179999999, "0.500000 S  179.999999 E"},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.shown);
    tarvctl::status s;
    s.latitude = c.latitude;
    s.longitude = c.longitude;
    EXPECT_THAT(tarvctl::format(s), HasSubstr("position:  " + std::string(c.shown) + "  heading"));

    tarvctl::track_record r;
    // Without this flag the record counts as having no position and shows N/A instead.
    r.flags = 1;
    r.latitude = c.latitude;
    r.longitude = c.longitude;
    EXPECT_THAT(tarvctl::format(r), HasSubstr(std::string(c.shown) + "  hdg"));
  }
}

TEST(tarvctl_views, scripts_get_signed_degrees) {
  tarvctl::status s;
  s.latitude = -33858000;
  s.longitude = -6433333;
  const std::string json = tarvctl::format_json(s);
  // The comma closes the match, so exactly six decimals are required.
  EXPECT_THAT(json, HasSubstr("\"longitude\":-6.433333,"));
  EXPECT_THAT(json, HasSubstr("\"latitude\":-33.858000,"));
}

TEST(tarvctl_views, the_shoreline_margin_and_what_holds_transmission_off) {
  tarvctl::status s;
  EXPECT_THAT(tarvctl::format(s), testing::Not(HasSubstr("shoreline:"))) << "a unit that does not tell";
  kvnd::geo::geography_status g;
  g.shoreline_loaded = true;
  g.max_segment_km = 0.5;
  g.segment_margin_km = 0.25;
  g.source = "gmt coast -Df (GSHHG, full resolution), densified to 0.5 km";
  g.shoreline_km = 12;
  g.resume_seconds = 30;
  g.resume_margin_km = 1;
  g.held_zone = 3;
  g.held_by = 11;
  g.outside_seconds = 7;
  // This stores a copy; later changes to g reach the status only when it is assigned again.
  s.geography = g;
  const std::string text = tarvctl::format(s);
  EXPECT_THAT(text, HasSubstr("\nshoreline: limit 12 km + 0.25 km for the database's segments of up to 0.5 km "
                              "(gmt coast -Df (GSHHG, full resolution), densified to 0.5 km)\n"));
  EXPECT_THAT(text, HasSubstr("\nresume:    after 30 s out of a zone, 1 km beyond the shoreline limit\n"));
  // The reason ends the text, with no newline after it. Code 11 reads as resume-margin, both here
  // and in the JSON.
  EXPECT_THAT(text, testing::EndsWith("\nheld off:  out of shoreline proximity for 7 s (resume-margin)"));
  const std::string json = tarvctl::format_json(s);
  EXPECT_THAT(json, HasSubstr("\"segment_margin_km\":0.25,"));
  EXPECT_THAT(json, HasSubstr("\"held_by\":\"resume-margin\","));

  // Zeroes select other wordings instead of printing "0 km" or "0 s": without segment data the
  // limit is said to run to the vertices, and without a wait or margin transmission resumes at
  // once.
  g.max_segment_km = g.segment_margin_km = 0;
  g.resume_seconds = 0;
  g.resume_margin_km = 0;
  g.held_zone = 2;
  g.held_area = 7;
  g.held_by = 0;
  s.geography = g;
  EXPECT_THAT(tarvctl::format(s), HasSubstr("limit 12 km, to the database's vertices (it has no segment record)"));
  EXPECT_THAT(tarvctl::format(s), HasSubstr("resume:    at once out of a zone"));
  // The two forms differ here: the text leaves the line out, while the JSON still names the
  // holder, with code 0 as zone.
  EXPECT_THAT(tarvctl::format(s), testing::Not(HasSubstr("held off")));
  EXPECT_THAT(tarvctl::format_json(s), HasSubstr("\"held_by\":\"zone\","));
}

// The latitude is set but the flags are not, so the stale 49.5 must not reach the reader.
TEST(tarvctl_views, a_record_without_a_position_says_so) {
  tarvctl::track_record r;
  r.latitude = 49500000;
  EXPECT_THAT(tarvctl::format(r), HasSubstr("position N/A"));
  EXPECT_THAT(tarvctl::format(r), testing::Not(HasSubstr("49.5")));
}

}  // namespace

namespace {

TEST(tarvctl_views, where_the_antenna_looks_and_what_comes_next) {
  tarvctl::status s;
  EXPECT_THAT(tarvctl::format(s), testing::Not(testing::HasSubstr("next:"))) << "a unit that does not tell";
  kvnd::ahead::report r;
  r.course = kvnd::ahead::course_state::steady;
  // The angles are rounded to one decimal. The relative bearing of 111.34 lies within 95-120,
  // matching the blockage zone named at the end.
  r.current = {true, 1, "Atlantic West", 201.34, 111.34, 28.44, "95-120"};
  // The event's 1380 seconds are shown as 23 minutes. Longitude comes before latitude here, while
  // the text shows latitude first, and the pair 2, 1 becomes [2(1)].
  r.events = {{kvnd::ahead::event_kind::handoff, 1380, -2100000, 49500000, 2, 1, 0, 0, "Europe East"}};
  s.ahead = r;
  const std::string text = tarvctl::format(s);
  EXPECT_THAT(text, testing::HasSubstr("\nsatellite: az 201.3° (rel 111.3°) el 28.4°, inside blockage zone 95-120\n"
                                       "next: handoff to [2(1)] Europe East in 23 min at 49.5N 2.1W"));
  EXPECT_THAT(tarvctl::format_json(s), testing::HasSubstr(",\"ahead\":{\"time\":0,\"course\":\"steady\""));
}

}  // namespace
