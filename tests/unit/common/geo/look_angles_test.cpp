// Look angles of geostationary satellites against GeographicLib's own
// local east-north-up frame on the WGS84 ellipsoid, over a table that
// crosses the antimeridian and reaches both poles; and the blockage zones'
// text and sectors.

#include <gtest/gtest.h>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <cmath>
#include <stdexcept>

#include "common/geo/blockage_zones.h"
#include "common/geo/look_angles.h"

namespace {

using kvnd::geo::blockage_zone;
using kvnd::geo::look_angles;

// Checks look angles against a second, independent calculation, then the blockage zones that are
// applied to such angles. The reference places the satellite this far above the equator at its own
// longitude and lets GeographicLib express it in the observer's local frame. Cases known from
// plain geometry follow, then the turn from true to relative azimuth, and last the zones, parsed
// from text and asked whether they hide a direction. look_at_degrees takes degrees, while look_at
// takes millionths of a degree.
constexpr double geostationary_height_m = 42164172.0 - 6378137.0;  // above the equator

// GeographicLib: the satellite in the observer's east, north, up.
look_angles reference(double latitude, double longitude, double satellite) {
  const GeographicLib::LocalCartesian here(latitude, longitude, 0, GeographicLib::Geocentric::WGS84());
  double east = 0, north = 0, up = 0;
  here.Forward(0, satellite, geostationary_height_m, east, north, up);
  look_angles look;
  // With east as the first argument the angle runs clockwise from north: due east gives 90, due
  // west gives -90, which normalizing turns into 270.
  look.azimuth = kvnd::geo::normalized_degrees(std::atan2(east, north) * 180 / M_PI);
  // Height over the horizontal distance, so a satellite under the horizon comes out negative.
  look.elevation = std::atan2(up, std::hypot(east, north)) * 180 / M_PI;
  return look;
}

double azimuth_gap(double a, double b) {
  const double d = std::fabs(kvnd::geo::normalized_degrees(a - b));
  return std::min(d, 360 - d);
}

// Asked to agree to 0.05 degrees; the same ellipsoid and orbit agree to far
// less, and a spherical Earth would not.
TEST(look_angles, agree_with_geographiclib_within_a_thousandth_of_a_degree) {
  struct row {
    const char* name;
    double latitude, longitude, satellite;
  };
  // At a pole every direction is south or north, so the azimuth there depends on the longitude
  // given for the observer. That is why the north pole appears on two meridians.
  const row rows[] = {
      {"the demo's Western Approaches, Atlantic West", 48.8, -8.0, -30.0},
      {"off the Hook of Holland, Europe East", 51.98, 4.0, 9.0},
      {"south of the Lizard, Atlantic Backup", 49.7, -5.4, -15.5},
      {"the equator, east of the satellite", 0.0, 40.0, 0.0},
      {"southern ocean: the satellite lies north", -45.0, 140.0, 150.0},
      {"just west of the antimeridian, the satellite across it", 30.0, 179.9, -179.9},
      {"just east of it, the satellite across it the other way", -30.0, -179.5, 178.0},
      {"on the antimeridian itself", 10.0, 180.0, -175.0},
      {"low on the horizon", 72.0, 20.0, -40.0},
      {"below the horizon", 50.0, -30.0, 100.0},
      {"the north pole", 90.0, 0.0, 13.0},
      {"the north pole on another meridian", 90.0, -120.0, 13.0},
      {"the south pole", -90.0, 45.0, -60.0},
      {"a degree from the north pole", 89.0, 170.0, -10.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const look_angles mine = kvnd::geo::look_at_degrees(r.latitude, r.longitude, 0, r.satellite);
    const look_angles theirs = reference(r.latitude, r.longitude, r.satellite);
    EXPECT_NEAR(mine.elevation, theirs.elevation, 0.001);
    // Compared through azimuth_gap because two nearly equal azimuths can lie on either side of
    // north.
    EXPECT_LT(azimuth_gap(mine.azimuth, theirs.azimuth), 0.001) << mine.azimuth << " against " << theirs.azimuth;
    EXPECT_GE(mine.azimuth, 0);
    EXPECT_LT(mine.azimuth, 360);
  }
}

TEST(look_angles, what_a_seaman_expects) {
  // Straight above at the sub-satellite point; due south and due north from
  // its meridian; an elevation of -8.6 degrees at either pole, where the
  // Earth's polar radius against the orbit's sets it.
  EXPECT_NEAR(kvnd::geo::look_at_degrees(0, -30, 0, -30).elevation, 90, 1e-6);
  EXPECT_NEAR(kvnd::geo::look_at_degrees(50, 9, 0, 9).azimuth, 180, 1e-6);
  EXPECT_NEAR(kvnd::geo::look_at_degrees(-50, 9, 0, 9).azimuth, 0, 1e-6);
  // The horizon plane at a pole is parallel to the equator, so the satellite lies one polar radius
  // below it at one orbit radius away, whatever its longitude. The 77 and -77 below are therefore
  // arbitrary.
  const double polar = -std::atan(6356.752314 / 42164.172) * 180 / M_PI;
  EXPECT_NEAR(kvnd::geo::look_at_degrees(90, 0, 0, 77).elevation, polar, 1e-4);
  EXPECT_NEAR(kvnd::geo::look_at_degrees(-90, 0, 0, -77).elevation, polar, 1e-4);
  // A satellite to the west is west of south in the northern hemisphere.
  const look_angles west = kvnd::geo::look_at_degrees(48.8, -8, 0, -30);
  EXPECT_GT(west.azimuth, 180);
  EXPECT_LT(west.azimuth, 270);
}

TEST(look_angles, relative_azimuth_turns_with_the_heading) {
  // Longitude comes first: 6 degrees west, 49.5 north, with the satellite at 15.5 west, which puts
  // it at an azimuth of about 192 degrees.
  const kvnd::geo::geo_point at{-6000000, 49500000};
  const look_angles north = kvnd::geo::look_at(at, 0, -15500000);
  struct row {
    double heading, relative;
  };
  // A heading of 90 leaves about 102 degrees. Heading straight at the satellite gives 0, and
  // turning 10 degrees past it gives 350, not -10.
  const row rows[] = {{0, north.azimuth},
                      {90, north.azimuth - 90},
                      {north.azimuth, 0},
                      {north.azimuth + 10, 350},
                      {359.999999, kvnd::geo::normalized_degrees(north.azimuth + 0.000001)}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.heading);
    // Rounding to a millionth of a degree moves the heading by up to half of that, which is why
    // the relative azimuth is allowed 1e-5 while the true one must agree to 1e-9.
    const look_angles turned =
        kvnd::geo::look_at(at, static_cast<std::int32_t>(std::llround(r.heading * 1e6)), -15500000);
    EXPECT_NEAR(turned.azimuth, north.azimuth, 1e-9) << "the true azimuth does not turn";
    EXPECT_NEAR(azimuth_gap(turned.relative_azimuth, r.relative), 0, 1e-5);
  }
  EXPECT_DOUBLE_EQ(kvnd::geo::normalized_degrees(-30), 330);
  EXPECT_DOUBLE_EQ(kvnd::geo::normalized_degrees(720), 0);
  // Adding 360 to so small a negative number rounds to exactly 360 in a double, so a simple wrap
  // would leave the half-open range from 0 to 360.
  EXPECT_DOUBLE_EQ(kvnd::geo::normalized_degrees(-1e-20), 0) << "never 360";
}

TEST(blockage_zones, read_from_their_text) {
  using zones = std::vector<blockage_zone>;
  EXPECT_EQ(kvnd::geo::parse_blockage_zones(""), zones{});
  EXPECT_EQ(kvnd::geo::parse_blockage_zones("  "), zones{});
  // A zone without '@' has no ceiling, which is kept as an empty optional and not as 90.
  EXPECT_EQ(kvnd::geo::parse_blockage_zones("170-190;250-280@30"), (zones{{170, 190, std::nullopt}, {250, 280, 30.0}}));
  // The start may be greater than the end: 350 to 10 is the sector through the bow. Spaces around
  // the numbers and separators are ignored.
  EXPECT_EQ(kvnd::geo::parse_blockage_zones(" 350 - 10 ; 90.5-95.25@12.5 "),
            (zones{{350, 10, std::nullopt}, {90.5, 95.25, 12.5}}));
  EXPECT_EQ(kvnd::geo::zones_text(kvnd::geo::parse_blockage_zones("350-10;90.5-95.25@12.5")), "350-10;90.5-95.25@12.5");
  // Eight zones are still accepted; the list of wrong texts below has the same run with a ninth,
  // which is refused.
  EXPECT_EQ(kvnd::geo::parse_blockage_zones("0-1;1-2;2-3;3-4;4-5;5-6;6-7;7-8").size(), 8u);

  // Missing or non-numeric bounds, a bound above 360, a ceiling that is empty or outside 0 to 90,
  // more than eight zones, an empty zone between or after semicolons, and characters left over
  // after a number.
  const char* const wrong[] = {
      "170",      "170-",       "-190",       "a-b",          "170-361",
      "170-190@", "170-190@91", "170-190@-1", "10-20;;30-40", "0-1;1-2;2-3;3-4;4-5;5-6;6-7;7-8;8-9",
      "10-20;",   "10-20x"};
  for (const char* text : wrong) {
    EXPECT_THROW(kvnd::geo::parse_blockage_zones(text), std::invalid_argument) << text;
  }
  try {
    kvnd::geo::parse_blockage_zones("170-190@91");
    FAIL();
  } catch (const std::invalid_argument& failure) {
    // The message quotes the zone at fault, so that it can be found in a longer list.
    EXPECT_STREQ(failure.what(), "blockage zone '170-190@91': the elevation ceiling after '@' must be 0 to 90 degrees");
  }
}

TEST(blockage_zones, hide_what_lies_in_their_sector_below_their_ceiling) {
  // Returns the zone by value, since the vector it comes from is gone when the lambda ends.
  const auto zone = [](const char* text) { return kvnd::geo::parse_blockage_zones(text).front(); };
  struct row {
    const char* zone;
    double relative, elevation;
    bool hidden;
  };
  // Both ends of a sector belong to it: 170 and 190 are hidden, 169.9 and 190.1 are not. The
  // ceiling does not belong: under @30 an elevation of 29.9 is hidden and 30 is clear. Without a
  // ceiling even 80 degrees is hidden. 350-10 covers 355, 0 and 10 but not 180, and 0-360 covers
  // the whole circle.
  const row rows[] = {
      {"170-190", 180, 30, true},     {"170-190", 170, 30, true},      {"170-190", 190, 80, true},
      {"170-190", 169.9, 30, false},  {"170-190", 190.1, 30, false},   {"350-10", 355, 30, true},
      {"350-10", 0, 30, true},        {"350-10", 10, 30, true},        {"350-10", 11, 30, false},
      {"350-10", 180, 30, false},     {"250-280@30", 260, 29.9, true}, {"250-280@30", 260, 30, false},
      {"250-280@30", 260, 45, false}, {"250-280@30", 240, 10, false},  {"0-360", 123, 60, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.zone) + " at " + std::to_string(r.relative) + "/" + std::to_string(r.elevation));
    look_angles look;
    // Zones are fixed to the ship, so they are tested against the relative azimuth and not the
    // true one.
    look.relative_azimuth = r.relative;
    look.elevation = r.elevation;
    EXPECT_EQ(kvnd::geo::hides(zone(r.zone), look), r.hidden);
  }
  const auto all = kvnd::geo::parse_blockage_zones("10-20;170-190;180-200");
  look_angles look;
  // 185 lies in both 170-190 and 180-200, so the order of the text decides which zone is reported.
  look.relative_azimuth = 185;
  EXPECT_EQ(kvnd::geo::hiding_zone(all, look), (blockage_zone{170, 190, std::nullopt})) << "the first that hides it";
  look.relative_azimuth = 100;
  EXPECT_FALSE(kvnd::geo::hiding_zone(all, look));
}

}  // namespace
