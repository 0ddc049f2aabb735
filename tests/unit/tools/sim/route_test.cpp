// The simulators' vessel route: sailing waypoints at a speed, looping,
// replaying a recorded track, and the text forms they are given in.

#include "common/geo/route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "common/geo/great_circle.h"
#include "tests/support/scratch_dir.h"
#include "tools/sim/route/vessel.h"

namespace {

using namespace kvnd::geo;
using namespace tarv::sim;

// Checks the route as a function from elapsed seconds to a position and heading, whether it was
// sailed from waypoints at a speed in knots or replayed from recorded fixes. Expected times are
// derived from distance_m and this constant rather than written down, so they hold whatever earth
// radius the library uses. The last tests cover the text forms, where bad input must be refused
// with an exception.
constexpr double knot = 1852.0 / 3600.0;  // metres per second

// One degree is about 60 nautical miles, so at 10 knots the leg takes roughly six hours. Asking
// for three times that long checks that time past the end is held at the last waypoint with its
// last heading.
TEST(route, a_leg_along_the_equator_is_sailed_at_the_given_speed) {
  const route r = route::sail({{0, 0}, {0, 1}}, 10, false);
  const double leg_seconds = distance_m({0, 0}, {0, 1}) / (10 * knot);
  EXPECT_NEAR(r.duration(), leg_seconds, 1e-6);
  const fix half = r.at(leg_seconds / 2);
  EXPECT_NEAR(half.latitude, 0, 1e-9);
  EXPECT_NEAR(half.longitude, 0.5, 1e-9);
  EXPECT_NEAR(half.heading, 90, 1e-9);
  const fix after = r.at(leg_seconds * 3);
  EXPECT_NEAR(after.longitude, 1, 1e-9) << "without a loop the vessel stays at the last waypoint";
  EXPECT_NEAR(after.heading, 90, 1e-9);
}

TEST(route, a_loop_returns_to_the_first_waypoint_and_goes_round_again) {
  const route r = route::sail({{0, 0}, {1, 0}}, 20, true);
  // A loop's duration includes the way back, so one leg is half of it. At 1.5 legs the vessel is
  // half way home, heading 180; half a leg past the full duration it is half way out again,
  // heading 0.
  const double leg = r.duration() / 2;
  EXPECT_NEAR(r.at(leg * 1.5).latitude, 0.5, 1e-9);
  EXPECT_NEAR(r.at(leg * 1.5).heading, 180, 1e-9);
  EXPECT_NEAR(r.at(r.duration() + leg / 2).latitude, 0.5, 1e-9);
  EXPECT_NEAR(r.at(r.duration() + leg / 2).heading, 0, 1e-9);
}

// With no leg to sail there is no bearing to derive, so the heading given as the last argument is
// returned unchanged. Speed 0 must count as standing still even with two waypoints and a loop.
TEST(route, one_waypoint_or_no_speed_keeps_the_vessel_still_with_its_heading) {
  for (const route& r :
       {route::sail({{51.5, -0.1}}, 12, true, 123.4), route::sail({{51.5, -0.1}, {0, 0}}, 0, true, 123.4)}) {
    const fix f = r.at(1000);
    EXPECT_DOUBLE_EQ(f.latitude, 51.5);
    EXPECT_DOUBLE_EQ(f.longitude, -0.1);
    EXPECT_DOUBLE_EQ(f.heading, 123.4);
  }
}

TEST(route, great_circle_crossing_the_date_line) {
  const fix mid = between({0, 179}, {0, -179}, 0.5);
  // 180 and -180 are the same meridian, so either sign is right.
  EXPECT_NEAR(std::fabs(mid.longitude), 180, 1e-9);
  EXPECT_NEAR(bearing({0, 179}, {0, -179}), 90, 1e-9);
  EXPECT_NEAR(distance_m({0, 179}, {0, -179}), distance_m({0, 0}, {0, 2}), 1e-6);
}

// Times are kept as recorded, not shifted to start at 0. Positions are interpolated, but the
// heading is that of the last fix passed: at 15 it is still exactly 270, although the great circle
// between the fixes starts at about 270.8.
TEST(route, a_recorded_track_is_interpolated_with_its_own_headings) {
  const route r = route::replay({{10, {50, 0, 270}}, {20, {50, -2, 271}}});
  EXPECT_DOUBLE_EQ(r.at(0).longitude, 0) << "before the first fix the vessel waits there";
  EXPECT_NEAR(r.at(15).longitude, -1, 0.01);
  EXPECT_DOUBLE_EQ(r.at(15).heading, 270);
  EXPECT_DOUBLE_EQ(r.at(99).heading, 271);
}

TEST(route, waypoint_texts) {
  const auto points = parse_waypoints("51.5,-0.1; 49.7 ,-1.617");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[1].latitude, 49.7);
  EXPECT_DOUBLE_EQ(points[1].longitude, -1.617);
  // In turn: nothing, a lone number, a non-number, latitude beyond 90, longitude beyond 180, and
  // an empty point between two good ones.
  for (const char* bad : {"", "51.5", "51.5,x", "91,0", "0,181", "1,2;;3,4"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_waypoints(bad), std::invalid_argument);
  }
}

TEST(route, track_files_name_the_bad_line) {
  tarv::testing::scratch_dir dir;
  // A line holds time, latitude, longitude and heading. Comment and blank lines are skipped, which
  // leaves two fixes here.
  const std::string good = dir.write("good", "# recorded\n0 50 0 90\n\n60 50 1 90\n");
  EXPECT_EQ(read_track_file(good).size(), 2u);
  // Each line is well formed, but the second repeats time 0; times must increase.
  const std::string bad = dir.write("bad", "0 50 0 90\n0 50 1 90\n");
  try {
    read_track_file(bad);
    FAIL() << "accepted";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), "bad fix at line 2 in file " + bad);
  }
  vessel_settings settings;
  settings.track_file = good;
  // Time 30 is half way between the fixes at 0 and 60, hence half a degree.
  EXPECT_NEAR(plan(settings).at(30).longitude, 0.5, 0.01);
}

}  // namespace
