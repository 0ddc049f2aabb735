// The look-ahead: the course and speed estimate from positions (steady,
// turning, drifting, across the antimeridian and over the pole, from a
// controller's whole-minute positions), sailing on from it, and the
// predicted handoffs, transitions, mutes and losses of coverage against
// when a vessel on that great circle (GeographicLib's, on the same sphere)
// meets them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <functional>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/look_angles.h"
#include "common/io/replace_file.h"
#include "common/param/parameter_set.h"
#include "daemon/handoff/look_ahead.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/scratch_dir.h"
#include "tools/shoreline/shoreline_writer.h"

namespace {

using namespace tarv::testing;
using kvnd::ahead::course_state;
using kvnd::ahead::event_kind;
using kvnd::geo::geo_point;
namespace ahead = kvnd::ahead;

constexpr std::int32_t deg = 1000000;
// One knot is 1852 m an hour, about 0.5144 m/s.
constexpr double knot_m_s = 1852.0 / 3600;
// A flattening of zero makes the geodesics great circles.
const GeographicLib::Geodesic sphere(6371008.8, 0);  // the look-ahead's own sphere

// Takes latitude first, as GeographicLib does, while geo_point holds longitude first; the swap is
// made here.
geo_point point(double latitude, double longitude) {
  return {static_cast<std::int32_t>(std::llround(longitude * 1e6)),
          static_cast<std::int32_t>(std::llround(latitude * 1e6))};
}

// A vessel on a great circle: where it is seconds after it set out.
struct voyage {
  // The course is the one at departure, in degrees. On a great circle it changes along the way, so
  // later moments need course_at().
  double latitude, longitude, course, knots;
  geo_point at(double seconds) const {
    double lat = 0, lon = 0;
    sphere.Direct(latitude, longitude, course, knots * knot_m_s * seconds, lat, lon);
    return point(lat, lon);
  }
  double course_at(double seconds) const {
    double lat = 0, lon = 0, azimuth = 0;
    sphere.Direct(latitude, longitude, course, knots * knot_m_s * seconds, lat, lon, azimuth);
    return kvnd::geo::normalized_degrees(azimuth);
  }
  // Its positions every second for span seconds; the newest at span.
  std::deque<ahead::fix> fixes(int span, std::function<std::int32_t(int)> heading = nullptr) const {
    std::deque<ahead::fix> out;
    for (int s = 0; s <= span; ++s) {
      const std::int32_t h = heading ? heading(s) : static_cast<std::int32_t>(std::llround(course_at(s) * 1e6));
      out.push_back({1000LL * s, at(s), h});
    }
    return out;
  }
};

// The smaller of the two ways round: 359 and 1 degrees are 2 apart, not 358.
double course_gap(double a, double b) {
  const double d = std::fabs(kvnd::geo::normalized_degrees(a - b));
  return std::min(d, 360 - d);
}

TEST(look_ahead, course_and_speed_of_a_steady_vessel) {
  struct row {
    const char* name;
    voyage way;
  };
  const row rows[] = {
      {"east along 45 N", {45, -5, 90, 12}},
      {"up the Channel", {49.7, -5.4, 70, 18}},
      {"south-west in the southern ocean", {-50, 140, 225, 15}},
      {"across the antimeridian, eastward", {10, 179.995, 60, 20}},
      {"across the antimeridian, westward", {-10, -179.995, 280, 20}},
      {"over the north pole", {89.995, 30, 0, 30}},
      {"over the south pole", {-89.995, -100, 180, 30}},
      {"fast, as the demo sails", {50, -3.5, 85, 12000}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const ahead::course_estimate c = ahead::estimate_course(r.way.fixes(60));
    EXPECT_EQ(c.state, course_state::steady);
    EXPECT_NEAR(c.speed_knots, r.way.knots, r.way.knots * 1e-3);
    // Compared with the course at the newest fix, not at departure. The vessel near the north pole
    // sets out 0.005 degrees from it, about 556 m, and at 30 knots passes it after some 36 s, so
    // its course has turned from 0 to 180 by then.
    EXPECT_LT(course_gap(c.course, r.way.course_at(60)), 0.05) << c.course;
    EXPECT_EQ(c.at_ms, 60000);
    // Sailed on for ten minutes, it is where the great circle takes it.
    const geo_point there = ahead::sailed(c, 600);
    const geo_point truth = r.way.at(660);
    double metres = 0;
    sphere.Inverse(there.latitude / 1e6, there.longitude / 1e6, truth.latitude / 1e6, truth.longitude / 1e6, metres);
    // Allows 0.2 percent of the distance sailed plus one metre. At 12 knots the ten minutes are
    // about 3704 m, and the allowance is 8.4 m.
    EXPECT_LT(metres, 0.002 * r.way.knots * knot_m_s * 600 + 1) << "an error of " << metres << " m";
  }
}

TEST(look_ahead, a_vessel_without_a_course) {
  const voyage still{50, -3, 0, 0};
  EXPECT_EQ(ahead::estimate_course({}).state, course_state::too_few_positions);
  EXPECT_EQ(ahead::estimate_course(voyage{50, -3, 90, 12}.fixes(1)).state, course_state::too_few_positions)
      << "two positions";
  // Ten positions over 9 s: there are more of them than in the case before, so here it is the time
  // they span that falls short.
  std::deque<ahead::fix> short_span = voyage{50, -3, 90, 12}.fixes(9);
  EXPECT_EQ(ahead::estimate_course(short_span).state, course_state::too_few_positions) << "9 s are too short";
  EXPECT_EQ(ahead::estimate_course(still.fixes(60, [](int) { return 0; })).state, course_state::drifting);
  // At 0.6 knots the vessel counts as drifting and at 1.5 as steady, so the limit lies between the
  // two. The measured speed is reported even when there is no course to sail on.
  const ahead::course_estimate drifting = ahead::estimate_course(voyage{50, -3, 200, 0.6}.fixes(60));
  EXPECT_EQ(drifting.state, course_state::drifting);
  EXPECT_NEAR(drifting.speed_knots, 0.6, 0.01);
  const ahead::course_estimate under_way = ahead::estimate_course(voyage{50, -3, 200, 1.5}.fixes(60));
  EXPECT_EQ(under_way.state, course_state::steady);
  EXPECT_EQ(ahead::sailed(drifting, 3600), drifting.from) << "no course: it stays";
}

TEST(look_ahead, a_turning_vessel_says_course_changing) {
  // The positions follow this one straight voyage in every row and only the headings differ, so
  // the state is decided by the headings here.
  const voyage way{50, -3, 90, 12};
  struct row {
    const char* name;
    std::function<std::int32_t(int)> heading;
    course_state state;
  };
  // The first row turns through 30 degrees in the 60 s and the last through 4, which is still
  // steady. The second passes from 359 to 0 at second 20 and ends at 20, so its headings must be
  // compared across north. The third swings to either side each second without any trend.
  const row rows[] = {
      {"turning 30 degrees a minute", [](int s) { return s * 500000; }, course_state::changing},
      {"through north while turning", [](int s) { return ((350 + s / 2) % 360) * deg; }, course_state::changing},
      {"yawing two degrees about the course", [](int s) { return (90 + (s % 2 ? 2 : -2)) * deg; },
       course_state::steady},
      {"a slow swing of 4 degrees in a minute", [](int s) { return 90 * deg + s * 66666; }, course_state::steady},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ahead::estimate_course(way.fixes(60, r.heading)).state, r.state);
  }
}

TEST(look_ahead, whole_minute_positions_of_an_antenna_controller_still_give_the_speed) {
  // A Seatel controller says degrees and whole minutes: a mile of latitude.
  const voyage way{50, -3.5, 80, 300};
  std::deque<ahead::fix> coarse;
  for (int s = 0; s <= 120; ++s) {
    geo_point p = way.at(s);
    const auto minutes = [](std::int32_t millionths) {
      // Rounds down, also below zero: -3.49 degrees is -209.4 minutes and becomes -210, or -3.5
      // degrees. Positions on both sides of zero are thus shifted in the same direction.
      return static_cast<std::int32_t>(std::floor(millionths / 1e6 * 60) / 60 * 1e6);
    };
    coarse.push_back({1000LL * s, {minutes(p.longitude), minutes(p.latitude)}, 80 * deg});
  }
  const ahead::course_estimate c = ahead::estimate_course(coarse);
  EXPECT_EQ(c.state, course_state::steady);
  EXPECT_NEAR(c.speed_knots, 300, 300 * 0.03);
  EXPECT_LT(course_gap(c.course, 80), 3);
}

TEST(look_ahead, the_history_keeps_two_minutes) {
  ahead::fix_history history;
  for (int s = 0; s <= 300; ++s) history.add({1000LL * s, point(50, -3), 0});
  // The newest fix is at 300000 ms and those up to 120000 ms older stay, both ends included, which
  // makes 121 at one a second.
  EXPECT_EQ(history.fixes().front().ms, 180000);
  EXPECT_EQ(history.fixes().size(), 121u);
  history.add({1000, point(50, -3), 0});
  EXPECT_EQ(history.fixes().size(), 1u) << "a clock that went back starts again";
  history.add({2000, point(50, -3.5), 0});
  EXPECT_EQ(history.fixes().size(), 2u) << "36 km in a second: the demo's vessel is that fast";
  // Half a degree of longitude in a second was kept above, a whole degree of latitude is not, so
  // the limit for a jump lies between 36 and 111 km in a second. The history then goes on from the
  // new position alone.
  history.add({3000, point(51, -3.5), 0});
  EXPECT_EQ(history.fixes().size(), 1u) << "111 km in a second: no vessel is";
}

// A sea of boxes: service areas, coordinated areas and a shoreline.
class sea : public testing::Test {
 protected:
  // Sets the paths the map loads from. The shoreline is a single vertex, and the file of
  // coordinated areas does not exist until a test calls coordinated().
  sea() {
    tarv::shoreline::tile_grid grid(36, 18);
    grid.add_segment({shore});
    tarv::shoreline::write_database(grid, dir.file("shore.idx"), dir.file("shore.dat"));
    params.set("SHORELINE-MAP-DATA", 0, dir.file("shore.dat"));
    params.set("SHORELINE-MAP-INDEX", 0, dir.file("shore.idx"));
    params.set("COORDINATED-AREA-MAP", 0, dir.file("cam"));
  }

  // An area has to be entered in two places under the same id: the table holds its satellite, the
  // map its polygons. The bounds are numbered from 1 in the order of the boxes, and the tests
  // count on those numbers.
  void area(std::uint32_t id, double satellite, std::vector<kvnd::geo::vertex_list> boxes) {
    kvnd::service_area a;
    a.id = id;
    a.orbital_position = static_cast<std::int32_t>(satellite * deg);
    a.description = "Area " + std::to_string(id);
    areas.add(a);
    std::vector<kvnd::geo::bound_polygon> polygons;
    std::uint32_t bound = 1;
    for (auto& b : boxes) polygons.push_back({bound++, "", kvnd::geo::polygon::from_vertices(std::move(b)), {}});
    map.set_bound_polygons(id, std::move(polygons));
  }
  // The corners run counterclockwise from the south-west one. No box in these tests spans the
  // 180th meridian; areas that do are given as two boxes.
  static kvnd::geo::vertex_list box(double west, double south, double east, double north) {
    return {point(south, west), point(south, east), point(north, east), point(north, west)};
  }
  // Writes a file with this one area, so a second call replaces the first area. It takes effect at
  // the next look(), which loads the map again.
  void coordinated(std::uint32_t id, kvnd::geo::vertex_list shape) {
    kvnd::geo::coordinated_area_file file;
    file.areas = {{id, 0, 0, 0, std::move(shape)}};
    const auto bytes = kvnd::geo::write_coordinated_area_file(file);
    io::replace_file(dir.file("cam"), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // The areas and files must be set up before this call. The voyage's first 60 s serve as its
  // history, so the forecast counts its seconds from second 60, as truth() does.
  ahead::forecast look(const voyage& way, ahead::unit_state from, ahead::sail_rules rules = {}) {
    map.load({params, true});
    const ahead::course_estimate c = ahead::estimate_course(way.fixes(60));
    return ahead::sail_ahead(c, from, rules, {map, areas, [](std::uint32_t) { return true; }});
  }

  // When the vessel on its great circle first meets what the predicate
  // says, in seconds after its newest fix (at 60 s), to a tenth of a second.
  static double truth(const voyage& way, const std::function<bool(const geo_point&)>& met, double within = 7200) {
    double before = 60;
    double step = 5;
    while (!met(way.at(before + step))) {
      before += step;
      if (before > within) return -1;
    }
    double after = before + step;
    while (after - before > 0.05) {
      const double middle = (before + after) / 2;
      (met(way.at(middle)) ? after : before) = middle;
    }
    return after - 60;
  }

  // Gives the first event of the kind, which is the soonest because the events are in order of
  // time, or null. The pointer leads into the forecast, so that has to outlive it.
  static const ahead::predicted* find(const ahead::forecast& f, event_kind kind) {
    for (const auto& e : f.events) {
      if (e.kind == kind) return &e;
    }
    return nullptr;
  }

  const geo_point shore = point(40.2, 20.5);
  scratch_dir dir;
  kvnd::parameter_set params;
  kvnd::upload_manager uploads;  // takes the geography's transfer item
  kvnd::map_manager map;
  kvnd::service_area_table areas;
};

TEST_F(sea, the_next_handoff_and_bound_transition_when_they_come) {
  // The boxes overlap by 0.1 degrees at each change. The expected moments are those of leaving the
  // old box, at -7.5 and at -7, and not of entering the new one at -7.6 and -7.1: the bound in use
  // is kept as long as it covers the vessel.
  area(1, -30, {box(-20, 40, -7.5, 50), box(-7.6, 40, -7, 50)});
  area(2, 10, {box(-7.1, 40, 20, 50)});
  const voyage way{45, -8, 90, 60};
  const ahead::forecast f = look(way, {1, 1});
  const auto* transition = find(f, event_kind::bound_transition);
  const auto* handoff = find(f, event_kind::handoff);
  ASSERT_NE(transition, nullptr);
  ASSERT_NE(handoff, nullptr);
  EXPECT_EQ(transition->area, 1u);
  EXPECT_EQ(transition->bound, 2u);
  EXPECT_NEAR(transition->seconds, truth(way, [](const geo_point& p) { return p.longitude > -7500001; }), 1.0);
  EXPECT_EQ(handoff->area, 2u);
  EXPECT_EQ(handoff->bound, 1u);
  EXPECT_NEAR(handoff->seconds, truth(way, [](const geo_point& p) { return p.longitude > -7000001; }), 1.0);
  // The allowance of 500 millionths is about 39 m at this latitude, which the vessel covers in 1.3
  // s at 60 knots.
  EXPECT_NEAR(handoff->where.longitude, -7 * deg, 500) << "where: at the edge";
  EXPECT_LT(transition->seconds, handoff->seconds) << "soonest first";
  EXPECT_EQ(f.looked_s, 3600);
  EXPECT_EQ(find(f, event_kind::mute), nullptr);

  // The same voyage with the third member of the state set to false.
  const ahead::forecast by_hand = look(way, {1, 1, false});
  EXPECT_EQ(find(by_hand, event_kind::handoff), nullptr) << "manual handoff: the unit does not hand off";
}

TEST_F(sea, a_coordinated_area_ahead_mutes_and_the_resume_rule_ends_it) {
  area(1, -30, {box(-20, 40, 20, 50)});
  coordinated(7, box(-7.8, 44, -7.6, 46));
  const voyage way{45, -8, 90, 60};
  // The rules are, in order, the shoreline limit in km, the times before transmission resumes in
  // milliseconds, the lowest elevation in degrees and the time to look ahead in seconds. The 30000
  // here is what puts the end of the mute 30 s after the area's edge.
  const ahead::forecast f = look(way, {1, 1}, {0, {30000, 0}, 0, 3600});
  const auto* mute = find(f, event_kind::mute);
  const auto* end = find(f, event_kind::mute_end);
  ASSERT_NE(mute, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(mute->reason, kvnd::geo::coordinated_area_forbids);
  EXPECT_EQ(mute->coordinated_area, 7u);
  EXPECT_NEAR(mute->seconds, truth(way, [](const geo_point& p) { return p.longitude >= -7800001; }), 1.0);
  EXPECT_EQ(end->reason, kvnd::geo::coordinated_area_forbids);
  EXPECT_NEAR(end->seconds, truth(way, [](const geo_point& p) { return p.longitude > -7599999; }) + 30, 1.0)
      << "30 s after leaving it";

  // Already inside: only its end lies ahead.
  const voyage inside{45, -7.7, 90, 60};
  const ahead::forecast already = look(inside, {1, 1}, {0, {0, 0}, 0, 3600});
  EXPECT_EQ(find(already, event_kind::mute), nullptr);
  ASSERT_NE(find(already, event_kind::mute_end), nullptr);
  EXPECT_NEAR(find(already, event_kind::mute_end)->seconds,
              truth(inside, [](const geo_point& p) { return p.longitude > -7599999; }), 1.0);
}

TEST_F(sea, the_shore_ahead_mutes_at_the_limit) {
  area(1, -30, {box(0, 30, 40, 50)});
  const voyage way{40.2, 19.5, 90, 60};  // towards the shore point, 85 km ahead
  const ahead::forecast f = look(way, {1, 1}, {10, {}, 0, 3600 * 3});
  const auto* mute = find(f, event_kind::mute);
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->reason, kvnd::geo::near_shoreline);
  // The shoreline database measures on its own sphere.
  const GeographicLib::Geodesic database_sphere(6378137, 0);
  const double at_limit = truth(
      way,
      [&](const geo_point& p) {
        double metres = 0;
        database_sphere.Inverse(p.latitude / 1e6, p.longitude / 1e6, shore.latitude / 1e6, shore.longitude / 1e6,
                                metres);
        return metres < 10000;
      },
      3600 * 3);
  EXPECT_NEAR(mute->seconds, at_limit, 1.0);
  EXPECT_FALSE(map.near_shore) << "a forecast leaves the unit's flag as it found it";
}

TEST_F(sea, a_sinking_satellite_is_left_for_one_higher_or_mutes) {
  // Sailing east at 60 N, the satellite at 60 W sinks; the one at 20 E rises.
  area(1, -60, {box(-20, 50, 40, 70)});
  area(2, 20, {box(1, 50, 40, 70)});
  const voyage way{60, 0.5, 90, 60};
  const double minimum = 5;
  // Makes a condition for truth() from a limit in degrees, for the satellite at 60 W as seen from
  // the vessel's position.
  const auto elevation_below = [&](double limit) {
    return [limit](const geo_point& p) { return kvnd::geo::look_at(p, 0, -60 * deg).elevation < limit; };
  };
  const double sinks = truth(way, elevation_below(minimum));
  // A result of -1 would mean the satellite does not sink to the limit in the time searched, and
  // the comparisons below would have nothing to stand on.
  ASSERT_GT(sinks, 0);

  const ahead::forecast f = look(way, {1, 1}, {0, {}, minimum, 3600 * 3});
  const auto* handoff = find(f, event_kind::handoff);
  ASSERT_NE(handoff, nullptr);
  EXPECT_EQ(handoff->area, 2u);
  EXPECT_NEAR(handoff->seconds, sinks, 1.0) << "area 1 becomes unusable when its satellite sinks below 5°";
  // As on the unit, the tick that finds the satellite low stops
  // transmission and hands off; the next, on the new one, resumes it.
  ASSERT_NE(find(f, event_kind::mute), nullptr);
  ASSERT_NE(find(f, event_kind::mute_end), nullptr);
  // All three events carry the same second, so mute and mute_end do not show a gap in transmission
  // here, only the change from one satellite to the other.
  EXPECT_EQ(find(f, event_kind::mute)->reason, kvnd::geo::low_elevation);
  EXPECT_EQ(find(f, event_kind::mute)->seconds, handoff->seconds);
  EXPECT_EQ(find(f, event_kind::mute_end)->seconds, handoff->seconds);

  // Without area 2 the satellite sinks and transmission stops; no handoff,
  // and no coverage left either.
  areas = {};
  map.set_bound_polygons(2, {});
  area(1, -60, {box(-20, 50, 40, 70)});
  const ahead::forecast alone = look(way, {1, 1}, {0, {}, minimum, 3600 * 3});
  const auto* mute = find(alone, event_kind::mute);
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->reason, kvnd::geo::low_elevation);
  EXPECT_NEAR(mute->seconds, sinks, 1.0);
  ASSERT_NE(find(alone, event_kind::coverage_lost), nullptr);
  EXPECT_NEAR(find(alone, event_kind::coverage_lost)->seconds, sinks, 1.0);
  EXPECT_EQ(find(alone, event_kind::handoff), nullptr);

  // Sailing back west it rises: the mute ends half a degree above the minimum.
  const voyage back{60, 2.5, 270, 60};
  ahead::unit_state muted{1, 1};
  // The vessel starts with transmission already stopped for elevation, so the event to expect is
  // the end of a mute. With a minimum of 5 degrees it comes at 5.5; the half degree keeps an
  // elevation hovering about the minimum from switching transmission on and off.
  muted.elevation = {1, true};
  const ahead::forecast rising = look(back, muted, {0, {}, minimum, 3600 * 3});
  ASSERT_NE(find(rising, event_kind::mute_end), nullptr);
  EXPECT_EQ(find(rising, event_kind::mute_end)->reason, kvnd::geo::low_elevation);
  EXPECT_NEAR(
      find(rising, event_kind::mute_end)->seconds,
      truth(
          back, [](const geo_point& p) { return kvnd::geo::look_at(p, 0, -60 * deg).elevation >= 5.5; }, 3600 * 3),
      1.0);
}

TEST_F(sea, across_the_antimeridian_and_over_the_pole) {
  // Both areas meet at the 180th meridian and again around the pole. The polar part of area 1 is
  // its second box, which is why the second voyage starts on bound 2. Area 2 needs two boxes
  // there, one on each side of the 180th meridian.
  area(1, 170, {box(170, -10, 180, 10), box(-30, 80, 90, 90)});
  area(2, -170, {box(-180, -10, -170, 10), box(90, 80, 180, 90), box(-180, 80, -30, 90)});
  const voyage east{0, 179, 90, 120};
  const ahead::forecast f = look(east, {1, 1});
  ASSERT_NE(find(f, event_kind::handoff), nullptr);
  EXPECT_EQ(find(f, event_kind::handoff)->area, 2u);
  EXPECT_NEAR(find(f, event_kind::handoff)->seconds, truth(east, [](const geo_point& p) { return p.longitude < 0; }),
              1.0);

  // The pole is half a degree away, which takes about 900 s at 120 knots. There the longitude
  // jumps from 0 to 180, out of the box from -30 to 90, and the condition below finds that jump by
  // the size of the longitude.
  const voyage north{89.5, 0, 0, 120};  // over the pole and down the 180th meridian
  const ahead::forecast over = look(north, {1, 2});
  ASSERT_NE(find(over, event_kind::handoff), nullptr);
  EXPECT_EQ(find(over, event_kind::handoff)->area, 2u);
  EXPECT_NEAR(find(over, event_kind::handoff)->seconds,
              truth(north, [](const geo_point& p) { return std::abs(p.longitude) > 90 * deg; }), 1.0);
  // The areas together cover the whole way, so no moment at the pole or on the shared edge may
  // count as uncovered.
  EXPECT_EQ(find(over, event_kind::coverage_lost), nullptr);
}

TEST_F(sea, leaving_every_bound_is_the_loss_of_all_coverage) {
  // The same voyage as in the handoff test, but with nothing beyond -7.5, so leaving the box has
  // to be reported as lost coverage and not as a handoff.
  area(1, -30, {box(-20, 40, -7.5, 50)});
  const voyage way{45, -8, 90, 60};
  const ahead::forecast f = look(way, {1, 1});
  ASSERT_NE(find(f, event_kind::coverage_lost), nullptr);
  EXPECT_NEAR(find(f, event_kind::coverage_lost)->seconds,
              truth(way, [](const geo_point& p) { return p.longitude > -7500001; }), 1.0);
  EXPECT_EQ(find(f, event_kind::handoff), nullptr);
}

TEST_F(sea, a_fast_vessel_looks_less_far_and_a_drifting_one_not_at_all) {
  area(1, -30, {box(-20, 40, 20, 50)});
  const ahead::forecast fast = look({45, -8, 90, 12000}, {1, 1});
  EXPECT_LT(fast.looked_s, 3600);
  // The forecast advances in a limited number of steps of limited length, so it reaches a fixed
  // distance at most. A vessel at 12000 knots makes 6.17 km a second and uses that distance up
  // before the hour is over.
  EXPECT_NEAR(fast.looked_s, ahead::most_steps * ahead::longest_step_km / (12000 * 1.852 / 3600), 0.2);
  // At 0.2 knots the estimate is drifting and gives no course to sail on, so no time is looked at
  // and no event can arise.
  const ahead::forecast still = look({45, -8, 90, 0.2}, {1, 1});
  EXPECT_EQ(still.looked_s, 0);
  EXPECT_TRUE(still.events.empty());
}

}  // namespace
