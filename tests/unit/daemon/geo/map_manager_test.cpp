// The geography manager: service bound files, coordinated areas, the
// transmit decision by position, its parameters and the position command.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/shoreline_segment_record.h"
#include "common/io/replace_file.h"
#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "common/posix/error.h"
#include "daemon/geo/map_manager.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/dispatch.h"
#include "tests/support/scratch_dir.h"
#include "tools/shoreline/shoreline_writer.h"

namespace {

using namespace tarv::testing;
using kvnd::map_manager;
using kvnd::geo::geo_point;

// Writes shoreline, area and bound files into a scratch directory, has a map_manager read them,
// and checks what it then answers about positions. The fixture puts the paths of shoreline and
// areas into a parameter set that load() hands to the manager, so a test writes its files first
// and loads afterwards. Bound files go in through load_bound_file, under an area number. The
// distance checks rest on a coast vertex 2 km north of the position asked about. Coordinates are
// whole millionths of a degree, longitude first.
constexpr std::int32_t deg = 1000000;

// half is half the side: square(0, 10 * deg, deg) reaches from 9 to 11 degrees north. The corners
// start in the south-west and go round by the east; the first is not repeated at the end.
kvnd::geo::vertex_list square(std::int32_t lon, std::int32_t lat, std::int32_t half) {
  return {{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  io::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

class geography : public testing::Test {
 protected:
  geography() {
    // Shoreline: one vertex 2 km north of the coast point.
    tarv::shoreline::tile_grid grid(36, 18);
    // A segment of one vertex has no line to measure to, so the distance to the coast is the
    // distance to this point.
    grid.add_segment({coast});
    tarv::shoreline::write_database(grid, dir.file("shore.idx"), dir.file("shore.dat"));
    params.set("SHORELINE-MAP-DATA", 0, dir.file("shore.dat"));
    params.set("SHORELINE-MAP-INDEX", 0, dir.file("shore.idx"));
    params.set("COORDINATED-AREA-MAP", 0, dir.file("cam"));
  }

  // Writes over the file that COORDINATED-AREA-MAP names. A manager that has already loaded keeps
  // its areas until it reads the file again.
  void write_areas(std::vector<kvnd::geo::coordinated_area_record> areas, std::uint8_t version = 1) {
    kvnd::geo::coordinated_area_file file;
    file.version = version;
    file.areas = std::move(areas);
    write_bytes(dir.file("cam"), kvnd::geo::write_coordinated_area_file(file));
  }

  void write_bounds(const std::string& name, std::vector<kvnd::geo::bound_record> bounds,
                    kvnd::geo::bound_layout layout = kvnd::geo::bound_layout::sbm_1) {
    write_bytes(dir.file(name), kvnd::geo::write_service_bound_file(bounds, layout));
  }

  void load() { geo.load({params, true}); }

  const geo_point ship{20 * deg, 40 * deg};
  // 0.017966 degree of latitude, at about 111.2 km a degree, is 2.0 km. The limits in the tests
  // lie on either side of it.
  const geo_point coast{20 * deg, 40 * deg + 17966};  // about 2 km north
  scratch_dir dir;
  kvnd::parameter_set params;
  // Declared before geo, so it exists when geo is built and outlives it.
  kvnd::upload_manager uploads;  // takes the transfer items
  map_manager geo;
};

TEST_F(geography, bound_files_in_each_layout) {
  const kvnd::geo::switching_entry row{2048, {1, 2, 3, 4}};
  write_bounds("sb-1", {{7, "north", square(0, 10 * deg, deg), {row}}, {8, "south", square(0, -10 * deg, deg), {}}});
  // This layout does not bring the id back: 9 is written and 0 is read.
  write_bounds("sb-2", {{9, "ignored", square(0, 0, deg), {row}}}, kvnd::geo::bound_layout::headerless);
  geo.load_bound_file(1, dir.file("sb-1"));
  geo.load_bound_file(2, dir.file("sb-2"));

  const auto polygons = geo.get_bound_polygons(1);
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(polygons[0].name, "north");
  // The lowest vertex is at 10 - 1 = 9 degrees; the shape's own minimum lies one millionth below
  // it.
  EXPECT_EQ(polygons[0].shape.min_lat, 9 * deg - 1);
  EXPECT_TRUE(geo.has_bound_polygon(1, 8));
  EXPECT_FALSE(geo.has_bound_polygon(1, 9));
  // Area 3 was not loaded. An unknown area answers false here and an empty list at the end,
  // without an error.
  EXPECT_FALSE(geo.has_bound_polygon(3, 7));
  EXPECT_EQ(geo.get_switching_table(1, 7), (std::vector<kvnd::geo::switching_entry>{row}));
  EXPECT_FALSE(geo.get_switching_table(1, 8)) << "an empty table is no table";

  ASSERT_EQ(geo.get_bound_polygons(2).size(), 1u);
  EXPECT_EQ(geo.get_bound_polygons(2)[0].id, 0u);
  EXPECT_FALSE(geo.has_bound_polygon(2, 0)) << "legacy polygons have id 0 and are never reported";
  EXPECT_TRUE(geo.get_bound_polygons(99).empty());
}

TEST_F(geography, bad_bound_files_leave_the_polygons_as_they_were) {
  write_bounds("sb-1", {{7, "kept", square(0, 0, deg), {}}});
  geo.load_bound_file(1, dir.file("sb-1"));
  // The length 8 is given because the string would otherwise end at the first zero byte, after the
  // version.
  dir.write("sb-v2", std::string("SBM\x02\0\0\0\0", 8));
  EXPECT_THAT([&] { geo.load_bound_file(1, dir.file("sb-v2")); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("unexpected service bound file format")));
  const auto good = kvnd::geo::write_service_bound_file({{7, "cut", square(0, 0, deg), {}}});
  write_bytes(dir.file("sb-cut"), std::vector<std::uint8_t>(good.begin(), good.end() - 5));
  EXPECT_THAT([&] { geo.load_bound_file(1, dir.file("sb-cut")); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("file ends before what it announces")));
  EXPECT_THROW(geo.load_bound_file(1, dir.file("missing")), posix::error);
  // After three failures of different kinds the first polygon must still be there, so a file may
  // replace the old polygons no earlier than when it has been read to its end.
  ASSERT_EQ(geo.get_bound_polygons(1).size(), 1u);
  EXPECT_EQ(geo.get_bound_polygons(1)[0].name, "kept");
}

TEST_F(geography, bounds_containing_a_position_per_usable_area) {
  write_bounds(
      "a",
      {{1, "", square(50 * deg, 0, deg), {}}, {2, "", square(0, 0, 5 * deg), {}}, {3, "", square(0, 0, 10 * deg), {}}});
  write_bounds("b", {{4, "", square(0, 0, 10 * deg), {}}});
  write_bounds("c", {{5, "", square(0, 0, 10 * deg), {}}});
  // Loaded as 30, 10, 20, yet the hits come by ascending area number. In area 10, polygon 1 misses
  // the position while 2 and 3 contain it; the earlier one, 2, is reported.
  geo.load_bound_file(30, dir.file("c"));
  geo.load_bound_file(10, dir.file("a"));
  geo.load_bound_file(20, dir.file("b"));
  using hit = map_manager::bound_hit;
  EXPECT_THAT(geo.find_bounds_containing({0, 0}, [](std::uint32_t) { return true; }),
              testing::ElementsAre(hit{10, 2}, hit{20, 4}, hit{30, 5}));
  EXPECT_THAT(geo.find_bounds_containing({0, 0}, [](std::uint32_t area) { return area != 20; }),
              testing::ElementsAre(hit{10, 2}, hit{30, 5}));
  EXPECT_THAT(geo.find_bounds_containing({80 * deg, 0}, [](std::uint32_t) { return true; }), testing::IsEmpty());
}

// The search keeps, per bound, where its last answer holds: along a track
// in and out of a ring of many vertices and squares, and after an area's
// polygons are replaced, it answers as the test of every polygon does.
TEST_F(geography, bounds_follow_the_vessel_and_replaced_polygons) {
  kvnd::geo::vertex_list ring;
  for (int i = 0; i < 400; ++i) {
    const double angle = 2 * 3.141592653589793 * i / 400;
    // The radius swings between 4 and 6 degrees in nine lobes, so the outline is not convex.
    const double r = 1 + 0.2 * std::sin(9 * angle);
    ring.push_back({static_cast<std::int32_t>(5 * deg * r * std::cos(angle)),
                    static_cast<std::int32_t>(5 * deg * r * std::sin(angle))});
  }
  std::map<std::uint32_t, std::vector<kvnd::geo::bound_polygon>> bounds;
  // Changes the manager and the test's own copy together; otherwise expected_at would answer from
  // old polygons. Ids count from 1 in the order given.
  auto set = [&](std::uint32_t area, std::vector<kvnd::geo::vertex_list> shapes) {
    std::vector<kvnd::geo::bound_polygon> polygons;
    for (std::uint32_t id = 1; id <= shapes.size(); ++id) {
      polygons.push_back({id, "", kvnd::geo::polygon::from_vertices(shapes[id - 1]), {}});
    }
    bounds[area] = polygons;
    geo.set_bound_polygons(area, polygons);
  };
  set(1, {ring});
  set(2, {square(3 * deg, 0, 2 * deg), ring});
  set(3, {square(-4 * deg, 1 * deg, 3 * deg)});
  using hit = map_manager::bound_hit;
  // The plain search to compare with: areas in the map's ascending order, polygons in their given
  // order, and the first hit ends its area.
  auto expected_at = [&](const geo_point& p) {
    std::vector<hit> hits;
    for (const auto& [area, polygons] : bounds) {
      for (const auto& polygon : polygons) {
        if (kvnd::geo::point_in_polygon(p, polygon.shape)) {
          hits.push_back({area, polygon.id});
          break;
        }
      }
    }
    return hits;
  };
  int changes = 0;
  std::vector<hit> before;
  for (int step = 0; step <= 2000; ++step) {
    // At step 1000 the position is 0, 0. Until then area 2 answers with the ring as id 2, as its
    // square begins at 1 degree east; from here on the ring is id 1. An answer kept from before
    // would show as hit{2, 2}.
    if (step == 1000) set(2, {ring, square(0, 0, 1 * deg)});  // replaced under way
    // A straight track from 8 west, 2 south to 8 east, 2 north, in steps of 0.008 and 0.002
    // degree.
    const geo_point p{-8 * deg + step * 8000, -2 * deg + step * 2000};
    const std::vector<hit> hits = geo.find_bounds_containing(p, [](std::uint32_t) { return true; });
    ASSERT_EQ(hits, expected_at(p)) << "step " << step;
    changes += hits != before;
    before = hits;
  }
  // The five changes are: into area 3's square at 7 degrees west, into the ring near 4.1 west, out
  // of the square at 1 west, the new ids at 0, and out of the ring near 5.6 east.
  EXPECT_GE(changes, 5) << "the track goes in and out of the bounds";
}

TEST_F(geography, transmit_decision_by_position) {
  const auto area_at_ship = square(ship.longitude, ship.latitude, deg);
  struct decision_case {
    const char* name;
    std::vector<kvnd::geo::coordinated_area_record> areas;
    double default_km;
    bool inhibit;
    kvnd::geo::disposition result;
    std::uint32_t area;
    // False shows that a check ran and found no coast within the limit. True means either a hit or
    // that the starting value was kept.
    bool near_shore_after;  // near_shore starts true when the case expects no check
  };
  // A record is id, transmit flag, extra, own distance and outline. Area 4 has neither flag nor
  // distance and forbids. Area 7 has its own distance, which replaces the default: with 1.0 the
  // coast at 2 km is clear even under a default of 50. For area 0 the own 1.0 does not count, and
  // the default of 5 hits.
  const decision_case cases[] = {
      {"open_sea_no_default_distance", {}, 0, true, kvnd::geo::transmit_allowed, 0, true},
      {"default_distance_hits_shore", {}, 5, true, kvnd::geo::near_shoreline, 0, true},
      {"shore_hit_without_inhibit", {}, 5, false, kvnd::geo::transmit_allowed, 0, true},
      {"shore_beyond_default_distance", {}, 1, true, kvnd::geo::transmit_allowed, 0, false},
      {"area_forbids", {{4, 0, 0, 0, area_at_ship}}, 5, true, kvnd::geo::coordinated_area_forbids, 4, true},
      {"area_allows_no_check", {{6, 1, 0, 0, area_at_ship}}, 5, true, kvnd::geo::transmit_allowed, 6, true},
      {"override_hits_shore", {{7, 0, 0, 5.0, area_at_ship}}, 0, true, kvnd::geo::near_shoreline, 7, true},
      {"override_misses_shore", {{7, 0, 0, 1.0, area_at_ship}}, 50, true, kvnd::geo::transmit_allowed, 7, false},
      {"override_of_area_0_uses_the_default",
       {{0, 0, 0, 1.0, area_at_ship}},
       5,
       true,
       kvnd::geo::near_shoreline,
       0,
       true},
      {"area_elsewhere", {{8, 0, 0, 0, square(0, 0, deg)}}, 5, true, kvnd::geo::near_shoreline, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_areas(c.areas);
    // A new manager for each case, so that neither areas nor near_shore carry over from the one
    // before.
    map_manager fresh_geo;
    fresh_geo.load({params, true});
    fresh_geo.shoreline_inhibit = c.inhibit;
    fresh_geo.near_shore = true;  // kept when no check is made
    const auto check = fresh_geo.check_position(ship, c.default_km);
    EXPECT_EQ(check.result, c.result);
    EXPECT_EQ(check.area, c.area);
    EXPECT_EQ(fresh_geo.near_shore, c.near_shore_after);
  }
}

TEST_F(geography, shoreline_limits_take_the_databases_segment_margin) {
  // The vertex lies 2.00 km away. A record of 2 km segments adds 1 km to
  // every limit, also to an area's own and to the position command's.
  const double vertex_km = kvnd::geo::shoreline_database::vertex_distance({coast}, ship);
  // An ASSERT, because the limits below are chosen around these 2 km and prove nothing if the
  // distance is off.
  ASSERT_NEAR(vertex_km, 2.0, 0.01);
  write_areas({{3, 0, 0, 1.7, square(ship.longitude, ship.latitude + 5 * deg, deg)}});
  const geo_point in_area{ship.longitude, ship.latitude + 5 * deg};
  const geo_point area_coast{coast.longitude, coast.latitude + 5 * deg};
  tarv::shoreline::tile_grid grid(36, 18);
  grid.add_segment({coast});
  // in_area lies 5 degrees north of ship and needs a coast vertex of its own, again 2 km further
  // north.
  grid.add_segment({area_coast});
  tarv::shoreline::write_database(grid, dir.file("shore.idx"), dir.file("shore.dat"));
  // The request is longitude, latitude and a distance in km, 32 bits each. The reply is two 32-bit
  // words: the area, then 2 if shoreline is near and 0 if not.
  const auto ask = [&](geo_point p, std::uint32_t km) {
    const bytes payload =
        be32(static_cast<std::uint32_t>(p.longitude)) + be32(static_cast<std::uint32_t>(p.latitude)) + be32(km);
    return to_hex(dispatch(kvnd::multicommand::code::test_position, payload));
  };

  load();
  EXPECT_EQ(geo.shoreline_margin_km(), 0.0);
  EXPECT_EQ(geo.check_position(ship, 1.8).result, kvnd::geo::transmit_allowed) << "as the database alone says";
  EXPECT_EQ(geo.check_position(in_area, 50).result, kvnd::geo::transmit_allowed);
  EXPECT_EQ(ask(ship, 1), "00 00 00 00 00 00 00 00");

  // Written after the database, as it states the size of the data file. The margin is half the
  // longest segment, 2 / 2 = 1 km, because a point on a segment is at most that far from the
  // nearer end.
  io::replace_file(
      kvnd::geo::segment_record_path(dir.file("shore.dat")),
      "max-segment-km 2\ndata-bytes " + std::to_string(std::filesystem::file_size(dir.file("shore.dat"))) + "\n");
  // A second manager, since geo loaded before the record existed. Both stay alive, and the command
  // at the end must reach this one.
  map_manager with_record;
  with_record.load({params, true});
  EXPECT_EQ(with_record.shoreline_margin_km(), 1.0);
  // 1.8 + 1 = 2.8 km reaches the vertex at 2.0. Further down, 0.9 + 1 = 1.9 does not, and the
  // area's 1.7 + 1 = 2.7 does.
  const auto check = with_record.check_position(ship, 1.8);
  EXPECT_EQ(check.result, kvnd::geo::near_shoreline);
  EXPECT_EQ(check.shoreline_km, 1.8) << "the limit, without the margin";
  EXPECT_TRUE(with_record.near_shore);
  EXPECT_EQ(with_record.check_position(ship, 0.9).result, kvnd::geo::transmit_allowed);
  EXPECT_EQ(with_record.check_position(in_area, 50).result, kvnd::geo::near_shoreline) << "the area's own 1.7 km";
  EXPECT_EQ(with_record.check_position(in_area, 50).area, 3u);

  // How far beyond the limit: clear of shoreline at limit + margin + extra.
  with_record.near_shore = false;
  // 0.9 + 1 + 0 = 1.9 km stops short of the vertex; with 0.2 more, 2.1 km takes it in.
  EXPECT_TRUE(with_record.clear_of_shoreline(ship, 0.9, 0.0));
  EXPECT_FALSE(with_record.clear_of_shoreline(ship, 0.9, 0.2));
  EXPECT_FALSE(with_record.near_shore) << "the wider look changes nothing";
  EXPECT_TRUE(with_record.clear_of_shoreline(ship, 0, 10.0)) << "no limit, nothing to be clear of";
  with_record.shoreline_inhibit = false;
  EXPECT_TRUE(with_record.clear_of_shoreline(ship, 0.9, 0.2)) << "shoreline does not stop transmission";

  // The command goes to the newest manager.
  EXPECT_EQ(ask(ship, 1), "00 00 00 00 00 00 00 02");
  EXPECT_EQ(ask(ship, 0), "00 00 00 00 00 00 00 00") << "no distance, no shoreline";
}

TEST_F(geography, coordinated_area_files_by_version) {
  write_areas({{3, 0, 0x1234, 9.5, square(0, 0, deg)}}, 1);
  load();
  ASSERT_TRUE(geo.get_area(3));
  EXPECT_EQ(geo.get_area(3)->shoreline_km, 9.5);
  EXPECT_EQ(geo.get_area(3)->extra, 0x1234);
  EXPECT_FALSE(geo.get_area(3)->tx_enabled);

  kvnd::geo::coordinated_area_file headerless;
  headerless.header = kvnd::geo::area_header::none;
  headerless.areas = {{5, 1, 0, 0, square(0, 0, deg)}};
  write_bytes(dir.file("cam"), kvnd::geo::write_coordinated_area_file(headerless));
  // Reading replaces the whole set and does not add to it, so area 3 is gone afterwards.
  geo.read_coordinated_areas(dir.file("cam"));
  EXPECT_FALSE(geo.get_area(3));
  ASSERT_TRUE(geo.get_area(5));
  EXPECT_EQ(geo.get_area(5)->shoreline_km, 0.0);
}

TEST_F(geography, reload_applies_only_parameters_the_new_set_holds) {
  write_areas({{1, 0, 0, 0, square(0, 0, deg)}});
  load();
  EXPECT_TRUE(geo.get_area(1));

  // A reload from a set that inherits the paths changes nothing.
  write_areas({{2, 0, 0, 0, square(0, 0, deg)}});
  // The path is still found through the parent, but this set does not hold it. The file on disk
  // already has area 2, so area 1 being there after the reload shows that nothing was read.
  kvnd::parameter_set inheriting(&params);
  geo.reload({inheriting, false});
  EXPECT_TRUE(geo.get_area(1));

  kvnd::parameter_set own(&params);
  // The same path as in the parent: it counts that the set holds the parameter, not that the value
  // differs.
  own.set("COORDINATED-AREA-MAP", 0, dir.file("cam"));
  geo.reload({own, false});
  EXPECT_FALSE(geo.get_area(1));
  EXPECT_TRUE(geo.get_area(2));

  // A broken file at a reload is swallowed and keeps the areas; a missing one too.
  dir.write("cam", "CAM\x01\x05");
  geo.reload({own, false});
  EXPECT_TRUE(geo.get_area(2));
  own.set("COORDINATED-AREA-MAP", 0, dir.file("gone"));
  geo.reload({own, false});
  EXPECT_TRUE(geo.get_area(2));
}

TEST_F(geography, upload_of_a_broken_file_keeps_the_areas) {
  write_areas({{1, 0, 0, 0, square(0, 0, deg)}});
  load();
  dir.write("upload", "CAM\x01\x09\0\0\0");
  // A direct read passes the failure on to its caller, where reload keeps it to itself. The areas
  // survive in both cases.
  EXPECT_THROW(geo.read_coordinated_areas(dir.file("upload")), std::runtime_error);
  EXPECT_TRUE(geo.get_area(1));
}

TEST_F(geography, test_position_command) {
  // Area 1 allows transmission, area 2 forbids it, and area 3 around ship has its own distance of
  // 4 km.
  write_areas({{1, 1, 0, 0, square(0, 0, deg)},
               {2, 0, 0, 0, square(10 * deg, 0, deg)},
               {3, 0, 0, 4.0, square(ship.longitude, ship.latitude, deg)}});
  load();
  auto ask = [&](geo_point p, std::uint32_t km) {
    const bytes payload =
        be32(static_cast<std::uint32_t>(p.longitude)) + be32(static_cast<std::uint32_t>(p.latitude)) + be32(km);
    return to_hex(dispatch(kvnd::multicommand::code::test_position, payload));
  };
  EXPECT_EQ(ask({0, 0}, 0), "00 00 00 01 00 00 00 00");
  // A forbidding area shows by its number alone; the second word stays 0, as it tells of
  // shoreline.
  EXPECT_EQ(ask({10 * deg, 0}, 0), "00 00 00 02 00 00 00 00");
  EXPECT_EQ(ask({50 * deg, 0}, 10), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(ask(ship, 5), "00 00 00 00 00 00 00 02") << "an area with its own distance answers 0";
  // The 1 km of the request decides. Area 3's own 4 km would have reached the coast at 2 km and
  // given 2.
  EXPECT_EQ(ask(ship, 1), "00 00 00 00 00 00 00 00");
  EXPECT_FALSE(geo.near_shore) << "the command changes no state";
}

}  // namespace
