// The shoreline database on small databases built in the test, and on the
// real world database built from the shipped coastline data, against a
// brute-force scan and against the tile walk that the files' layout
// describes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "common/geo/shoreline_segment_record.h"
#include "common/io/output_stream.h"
#include "common/io/replace_file.h"
#include "daemon/geo/shoreline_database.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shoreline_tile_walk.h"
#include "tools/shoreline/shoreline_writer.h"

namespace {

using kvnd::geo::geo_point;
using kvnd::geo::shoreline_database;
using kvnd::geo::vertex_list;
using tarv::testing::scratch_dir;

// Positions are whole millionths of a degree, so 5 * deg is 5000000. A 32-bit integer holds up to
// about 2147 degrees in this unit, which leaves room for the out-of-range longitudes tried further
// down, such as -710 * deg.
constexpr std::int32_t deg = 1000000;

// A database in a scratch directory.
struct small_database {
  // The default of 36 columns by 18 rows gives tiles of 10 by 10 degrees, with edges on multiples
  // of ten.
  explicit small_database(int columns = 36, int rows = 18) : grid(columns, rows) {}
  void add(const vertex_list& segment) { grid.add_segment(segment); }
  // Writes both files from the segments added so far and then opens them, so a segment added
  // afterwards reaches the database only through another open(). The reference returned is to the
  // member db and lives as long as this struct.
  shoreline_database& open() {
    tarv::shoreline::write_database(grid, index(), data());
    db.open(index(), data());
    return db;
  }
  std::string index() const { return dir.file("shore.idx"); }
  std::string data() const { return dir.file("shore.dat"); }

  // Declared first and therefore destroyed last: the database is gone before the directory that
  // holds its files.
  scratch_dir dir;
  tarv::shoreline::tile_grid grid;
  shoreline_database db;
};

// A point d km north of p (great circle along the meridian).
geo_point north_of(geo_point p, double km) {
  // The distance over the sphere's radius is an angle in radians, turned here into millionths of a
  // degree: 2 km gives 0.00031357 radians, or 17966 after the cast cuts the fraction. The
  // longitude is kept, so the result must not pass the pole.
  return {p.longitude, p.latitude + static_cast<std::int32_t>(km / 6378.137 * 180000000.0 / 3.141592653589793)};
}

TEST(shoreline, never_opened_answers_zero) {
  shoreline_database db;
  scratch_dir dir;
  // Neither file exists. Opening is expected to return without an exception and to leave the
  // database unloaded, and then even a limit of 1e9 km answers 0.
  db.open(dir.file("missing.idx"), dir.file("missing.dat"));
  EXPECT_FALSE(db.loaded());
  EXPECT_EQ(db.proximity({0, 0}, 1e9), 0u);
}

TEST(shoreline, strictly_closer_than_the_distance) {
  small_database s;
  const geo_point ship{5 * deg, 5 * deg};
  const geo_point coast = north_of(ship, 2.0);
  s.add({coast});
  auto& db = s.open();
  // The limit for the equality check comes from the database's own distance function rather than
  // from the nominal 2.0, because north_of cuts to whole millionths. With any other value the
  // comparison at exactly the distance would not be tested.
  const double exact = shoreline_database::vertex_distance({coast}, ship);
  EXPECT_NEAR(exact, 2.0, 0.01);
  EXPECT_EQ(db.proximity(ship, 5.0), 2u);
  EXPECT_EQ(db.proximity(ship, exact), 0u) << "at exactly the distance it is not near";
  EXPECT_EQ(db.proximity(ship, 1.0), 0u);
}

TEST(shoreline, vessel_on_a_vertex_is_near_shore) {
  // Unit vectors of this point multiply out to a hair above 1.
  const geo_point on{23647517, 80121614};
  // The arc cosine of a value above 1 is not a number, and a comparison of that with any limit is
  // false, so without care for this rounding a vessel standing on the shore would be answered as
  // far from it.
  EXPECT_EQ(shoreline_database::vertex_distance({on}, on), 0.0);
  small_database s;
  s.add({on});
  EXPECT_EQ(s.open().proximity(on, 0.5), 2u);
}

TEST(shoreline, shoreline_in_a_neighbouring_tile_is_found) {
  small_database s;                                  // 10-degree tiles
  // The ship at 9.95 degrees lies in the tile from 0 to 10 and the coast at 10.05 in the next one.
  // The ship's own tile holds no shoreline, so only a search that goes on to the neighbour can
  // answer 2 for 20 km.
  const geo_point ship{9 * deg + 950000, 5 * deg};   // just west of a tile edge
  const geo_point coast{10 * deg + 50000, 5 * deg};  // just east of it, ~11 km away
  s.add({coast});
  auto& db = s.open();
  EXPECT_EQ(db.proximity(ship, 20.0), 2u);
  EXPECT_EQ(db.proximity(ship, 5.0), 0u);
}

TEST(shoreline, shoreline_across_the_antimeridian_is_found) {
  // Once with tiles of 10 degrees and once with tiles of 1 degree; half as many rows as columns
  // keeps the tiles as high as they are wide.
  for (int columns : {36, 360}) {
    SCOPED_TRACE(columns);
    small_database s(columns, columns / 2);
    const geo_point ship{179990000, -17500000};
    const geo_point coast{-179990000, -17500000};  // about 2.1 km away across 180 degrees
    s.add({coast});
    auto& db = s.open();
    EXPECT_EQ(db.proximity(ship, 5.0), 2u);
    EXPECT_EQ(db.proximity(coast, 5.0), 0u + 2u) << "the coast is near itself";
    // The same pair with the roles exchanged, so that the search has to wrap from the first column
    // to the last as well as from the last to the first.
    small_database reverse(columns, columns / 2);
    reverse.add({ship});
    EXPECT_EQ(reverse.open().proximity(coast, 5.0), 2u);
  }
}

TEST(shoreline, plus_180_is_stored_in_the_first_column) {
  small_database s;
  // Counted from -180 degrees in steps of ten, +180 would be column 36, one past the last column,
  // 35. It is the same meridian as -180, so the vertex has to be found from there: the first query
  // is 0.001 degrees away, about 111 m.
  s.add({{180 * deg, 0}});
  auto& db = s.open();
  EXPECT_EQ(db.proximity({-180 * deg + 1000, 0}, 1.0), 2u);
  EXPECT_EQ(db.proximity({180 * deg, 0}, 1.0), 2u);
}

TEST(shoreline, queries_near_the_poles_end_and_find_shore_across_the_pole) {
  small_database s;
  s.add({{100 * deg, 89 * deg}});
  auto& db = s.open();
  // The two longitudes are 180 degrees apart, so the shortest way leads one degree up to the pole
  // and one degree down again, two degrees in all. The limits of 300 and 200 km lie on either side
  // of that.
  EXPECT_EQ(db.proximity({-80 * deg, 89 * deg}, 300.0), 2u) << "across the north pole, about 222 km";
  EXPECT_EQ(db.proximity({-80 * deg, 89 * deg}, 200.0), 0u);
  // From the south pole to 89 N is 179 degrees, about 19926 km, just under the limit. The next
  // query has a limit far beyond half the circumference, so the search must end because the globe
  // is used up and not because the limit is reached.
  EXPECT_EQ(db.proximity({0, -90 * deg}, 20000.0), 2u);
  EXPECT_EQ(db.proximity({0, 90 * deg}, 1e12), 2u);
}

TEST(shoreline, every_tile_is_read_once_at_open_and_queries_read_none) {
  small_database s;
  // The longitudes run from -175 to 95 in steps of 30, so the ten vertices fall into ten different
  // tiles, and the counts of tiles and vertices must both be 10.
  for (int i = 0; i < 10; ++i) s.add({{(-175 + 30 * i) * deg, 5 * deg}});
  auto& db = s.open();
  EXPECT_EQ(db.tiles_read(), 10u);
  EXPECT_EQ(db.vertices(), 10u);
  // With the file's name gone, a query that opened the data file again would fail. The count of
  // tiles read, compared again after the queries, shows that neither hits nor a query over an
  // empty area read more.
  std::filesystem::remove(s.data());  // the mapping keeps what was opened
  for (int i = 0; i < 10; ++i) EXPECT_EQ(db.proximity({(-175 + 30 * i) * deg, 5 * deg}, 1.0), 2u);
  EXPECT_EQ(db.proximity({0, -60 * deg}, 100.0), 0u);
  EXPECT_EQ(db.tiles_read(), 10u);
}

TEST(shoreline, tile_without_shoreline_offset_is_not_read_or_cached) {
  small_database s;
  s.add({{5 * deg, 5 * deg}});
  s.open();
  // Rewrite the index: the tile's offset becomes "no shoreline".
  const std::uint32_t tile = s.grid.tile_of({5 * deg, 5 * deg});
  // The arguments after the path are the version, the columns, the rows and the entries of tile
  // and offset. The data file still holds the vertex, so an answer of 0 can only come from the
  // marker in the index. A fresh database is used because the one in s has already read the tile.
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, 18, {{tile, shoreline_database::no_shoreline}});
  shoreline_database db;
  db.open(s.index(), s.data());
  EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 100.0), 0u);
  EXPECT_EQ(db.tiles_read(), 0u);
}

TEST(shoreline, bad_files_are_refused_and_change_nothing) {
  small_database s;
  s.add({{5 * deg, 5 * deg}});
  auto& db = s.open();
  const std::string good_index = tarv::testing::read_file(s.index());
  const std::uint32_t tile = s.grid.tile_of({5 * deg, 5 * deg});
  // Each damaged pair of files must be refused by open() and by the static check() with the same
  // message, and afterwards the database opened before must still answer from its old content.
  // open() therefore may not give up the old state until the new files have been accepted.
  auto expect_refused = [&](const char* name, const std::string& message) {
    SCOPED_TRACE(name);
    EXPECT_THAT([&] { db.open(s.index(), s.data()); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(message)));
    EXPECT_THAT([&] { shoreline_database::check(s.index(), s.data()); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(message)));
    EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 10.0), 2u) << "the previous database stays";
  };
  // Only the index is rewritten in these cases and the data file stays good, so each refusal is
  // due to the index. The entry {tile, 0} is valid in itself, which leaves the version or the
  // grid's size as the reason in the first three.
  tarv::shoreline::write_index(s.index(), 0x01000000, 36, 18, {{tile, 0}});
  expect_refused("old_version", "Unsupported shoreline database version!");
  tarv::shoreline::write_index(s.index(), 0x01000001, 0, 18, {{tile, 0}});
  expect_refused("zero_columns", "invalid shoreline database file");
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, -1, {{tile, 0}});
  expect_refused("negative_rows", "invalid shoreline database file");
  io::replace_file(s.index(), good_index.substr(0, good_index.size() - 3));
  expect_refused("truncated_entry", "invalid shoreline database file");
  io::replace_file(s.index(), good_index.substr(0, 10));
  expect_refused("truncated_header", "invalid shoreline database file");
}

TEST(shoreline, tile_record_for_another_tile_is_refused_at_open) {
  small_database s;
  s.add({{5 * deg, 5 * deg}});
  auto& db = s.open();
  const std::uint32_t tile = s.grid.tile_of({5 * deg, 5 * deg});
  auto expect_refused = [&](const char* name, const std::string& message) {
    SCOPED_TRACE(name);
    EXPECT_THAT([&] { db.open(s.index(), s.data()); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(message)));
    EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 1.0), 2u) << "the previous database stays";
  };
  // Offset 0 leads to the record of tile, but the entry claims it for tile + 1. The refusal
  // depends on comparing the tile number in the index with what the record says.
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, 18, {{tile + 1, 0}});
  expect_refused("another_tile", "invalid tile offset!");
  const auto size = static_cast<std::uint32_t>(std::filesystem::file_size(s.data()));
  // Two bytes before the end are too few for a record, while the later offset of 1u << 20, or
  // 1048576, starts far behind the end of this small file. Both must be caught before anything is
  // read past the data.
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, 18, {{tile, size - 2}});
  expect_refused("ends_inside_a_record", "invalid shoreline database file");
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, 18, {{tile, 1u << 20}});
  expect_refused("beyond_the_end", "invalid shoreline database file");

  // An entry a query never looks up is not read: a tile number beyond the
  // grid, and the second of two entries for one tile.
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, 18, {{tile, 0}, {tile, 3}, {36 * 18, 3}});
  shoreline_database other;
  other.open(s.index(), s.data());
  EXPECT_EQ(other.tiles_read(), 1u);
  EXPECT_EQ(other.proximity({5 * deg, 5 * deg}, 1.0), 2u);
}

TEST(shoreline, reopening_uses_the_new_data) {
  small_database first;
  first.add({{5 * deg, 5 * deg}});
  auto& db = first.open();
  EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 1.0), 2u);
  small_database second;
  // The two places are about 157 km apart, so with a limit of 1 km each answer tells which data it
  // came from. As they share a tile number, tile contents kept from the first open would show up
  // here.
  second.add({{6 * deg, 6 * deg}});  // same tile, another place
  tarv::shoreline::write_database(second.grid, second.index(), second.data());
  db.open(second.index(), second.data());
  EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 1.0), 0u) << "the old data answered";
  EXPECT_EQ(db.proximity({6 * deg, 6 * deg}, 1.0), 2u);
}

// Random shore on small grids, clustered where a search is hardest: along
// the 180th meridian, near the poles, on tile edges, in a dense patch. Every
// answer of the database is the scan's and the tile walk's.
TEST(shoreline, agrees_with_a_scan_and_the_tile_walk_on_random_shore) {
  struct grid {
    int columns, rows;
  };
  // The third grid has tiles of 360/7 by 36 degrees, whose width is not a whole number of
  // millionths, so its column edges exercise the rounding that the other two grids do not.
  const grid grids[] = {{36, 18}, {360, 180}, {7, 5}};
  struct cluster {
    const char* name;
    std::int32_t lon, lat, spread;  // centre and half-width, millionths
  };
  const cluster clusters[] = {
      {"antimeridian", 179 * deg, 10 * deg, 2 * deg}, {"north_pole", 0, 88 * deg, 180 * deg},
      {"south_pole", 90 * deg, -89 * deg, 180 * deg}, {"tile_edges", 10 * deg, 20 * deg, 1000},
      {"dense_patch", -70 * deg, -45 * deg, 200000},  {"anywhere", 0, 0, 180 * deg},
  };
  // The seed is fixed, so a failure comes back with the same shore and the same queries.
  std::mt19937 random(20260104);
  for (const grid& g : grids) {
    small_database s(g.columns, g.rows);
    vertex_list all;
    for (const cluster& c : clusters) {
      std::uniform_int_distribution<std::int32_t> shift(-c.spread, c.spread);
      for (int segment = 0; segment < 10; ++segment) {
        vertex_list piece;
        // Clamping piles vertices up on the limits: the antimeridian cluster is centred on 179
        // degrees with a spread of 2, so a shift of 1.5 ends at exactly 180. The latitude uses
        // half the spread, as it has half the range.
        const std::int32_t lon = std::clamp(c.lon + shift(random), -180 * deg, 180 * deg);
        const std::int32_t lat = std::clamp(c.lat + shift(random) / 2, -90 * deg, 90 * deg);
        // Vertex v is set off from the segment's start by v times a fresh step of at most 0.02
        // degrees, so the points scatter wider as v grows, up to 0.98 degrees for v = 49. They do
        // not form a connected line, which does not matter as distances are to vertices.
        std::uniform_int_distribution<std::int32_t> step(-20000, 20000);
        for (int v = 0; v < 50; ++v) {
          piece.push_back({std::clamp(lon + v * step(random), -180 * deg, 180 * deg),
                           std::clamp(lat + v * step(random), -90 * deg, 90 * deg)});
        }
        s.add(piece);
        all.insert(all.end(), piece.begin(), piece.end());
      }
    }
    auto& db = s.open();
    tarv::testing::shoreline_tile_walk walk(s.index(), s.data());
    std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1);
    std::uniform_int_distribution<std::int32_t> near(-1 * deg, 1 * deg), lon(-180 * deg, 180 * deg),
        lat(-90 * deg, 90 * deg);
    std::uniform_real_distribution<double> factor(0.3, 1.7);
    int differ_walk = 0, near_answers = 0, far_answers = 0;
    for (int i = 0; i < 2000; ++i) {
      geo_point p{lon(random), lat(random)};
      // One query in three lies anywhere on the globe; the others are within a degree of a stored
      // vertex, where the limits are small and the choice of tiles decides the answer.
      if (i % 3 != 0) {
        const geo_point v = all[pick(random)];
        p = {std::clamp(v.longitude + near(random), -180 * deg, 180 * deg),
             std::clamp(v.latitude + near(random), -90 * deg, 90 * deg)};
      }
      const double nearest = shoreline_database::vertex_distance(all, p);
      // Around the nearest vertex's distance, and now and then exactly it.
      const double km = i % 50 == 0 ? nearest : nearest * factor(random);
      const unsigned expected = nearest < km ? 2 : 0;
      (expected == 2 ? near_answers : far_answers)++;
      ASSERT_EQ(db.proximity(p, km), expected) << g.columns << "x" << g.rows << " at " << p.longitude << ","
                                               << p.latitude << " within " << km << " km (nearest " << nearest << ")";
      differ_walk += walk.proximity(p, km) != expected;
    }
    EXPECT_EQ(differ_walk, 0) << g.columns << "x" << g.rows;
    // The factor is spread evenly about 1, so roughly 980 of the 2000 answers are expected to be
    // near and slightly more far. The bound of 700 leaves room for chance and shows that neither
    // answer was tested only rarely.
    EXPECT_GT(near_answers, 700);
    EXPECT_GT(far_answers, 700);
  }
}

// Limits and positions at the edges of what the query takes: none, tiny,
// half the globe and beyond, positions outside -90..90 and -180..180
// degrees (the same places on the sphere), and stored vertices outside
// them (a damaged file), all measured as the scan measures them.
TEST(shoreline, unusual_limits_and_positions_are_answered_as_the_scan_does) {
  small_database s;
  // The first two vertices are 10 millionths of a degree apart, about 1.1 m at this latitude. A
  // query halfway between them is 0.55 m from both, just inside the limit of 0.0006 km used below.
  const vertex_list shore{{10 * deg, 10 * deg}, {10 * deg + 10, 10 * deg}, {-170 * deg, 60 * deg}};
  s.add(shore);
  auto& db = s.open();
  struct query {
    const char* name;
    geo_point at;
    double km;
  };
  // Positions out of range name places on the sphere: latitude 120 at longitude 10 is 60 N at
  // -170, the third vertex, and longitudes 370 and -710 are both 10 degrees. From the antipode of
  // the first vertex the nearest one is the third, 70 degrees along the meridian or about 7792 km,
  // so both limits there come out near. A limit that is not a number compares false and gives 0.
  const query queries[] = {
      {"zero", {10 * deg, 10 * deg}, 0.0},
      {"negative", {10 * deg, 10 * deg}, -1.0},
      {"not_a_number", {10 * deg, 10 * deg}, std::nan("")},
      {"on_a_vertex_tiny", {10 * deg, 10 * deg}, 1e-9},
      {"between_two_close_vertices", {10 * deg + 5, 10 * deg}, 0.0006},
      {"antipode_half_globe", {-170 * deg, -10 * deg}, 20037.5},
      {"antipode_beyond", {-170 * deg, -10 * deg}, 20040.0},
      {"everything", {0, 0}, 1e12},
      {"latitude_beyond_the_pole", {-170 * deg + 180 * deg, 120 * deg}, 5.0},
      {"longitude_beyond_180", {370 * deg, 10 * deg}, 5.0},
      {"longitude_far_beyond", {-710 * deg, 10 * deg}, 5.0},
  };
  for (const query& q : queries) {
    SCOPED_TRACE(q.name);
    const double nearest = shoreline_database::vertex_distance(shore, q.at);
    EXPECT_EQ(db.proximity(q.at, q.km), nearest < q.km ? 2u : 0u) << "nearest " << nearest;
    EXPECT_EQ(db.proximity(q.at, nearest), 0u) << "exactly at the nearest distance";
    if (nearest > 0) {
      // The next larger double is the smallest limit that may answer 2. Together with the check at
      // nearest itself, it pins the edge between near and far to a single step of the number
      // format.
      EXPECT_EQ(db.proximity(q.at, std::nextafter(nearest, 1e300)), 2u);
    }
  }

  small_database damaged;
  const vertex_list odd{{500 * deg, 10 * deg}};  // 140 degrees east, stored as it came
  // Written with 140 degrees so that the index files the vertex under the tile of 140. Only then
  // is the stored longitude changed, to 500, which is the same meridian plus a full turn.
  damaged.grid.add_segment({{140 * deg, 10 * deg}});
  damaged.open();
  // Rewrite the one vertex in place: the same tile, a longitude out of range.
  {
    std::string bytes = tarv::testing::read_file(damaged.data());
    const std::string wanted = {char(0x00), char(0x3B), char(0x58), char(0x08)};  // 140e6 little-endian
    const auto at = bytes.find(wanted);
    ASSERT_NE(at, std::string::npos);
    const std::int32_t lon = 500 * deg;
    // Writes the four bytes lowest first, the order in which wanted was found. The file keeps its
    // length, so the offsets in the index still hold.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(lon >> (8 * i));
    io::replace_file(damaged.data(), bytes);
  }
  shoreline_database odd_db;
  odd_db.open(damaged.index(), damaged.data());
  const geo_point ship{140 * deg + 20000, 10 * deg};
  const double nearest = shoreline_database::vertex_distance(odd, ship);
  EXPECT_NEAR(nearest, 2.2, 0.1);
  EXPECT_EQ(odd_db.proximity(ship, nearest + 0.01), 2u);
  EXPECT_EQ(odd_db.proximity(ship, nearest), 0u);
}

TEST(shoreline, the_segment_record_beside_the_data_gives_the_margin) {
  small_database s;
  s.add({{5 * deg, 5 * deg}});
  auto& db = s.open();
  EXPECT_FALSE(db.segment_record());
  EXPECT_EQ(db.segment_margin_km(), 0.0) << "without a record the distance is to vertices alone";

  const std::string record = kvnd::geo::segment_record_path(s.data());
  // The record names the size of the data file it was made for, and open() refuses it if the size
  // differs, as the case with data-bytes 1 shows.
  const std::string size = std::to_string(std::filesystem::file_size(s.data()));
  io::replace_file(record, "max-segment-km 0.5\ndata-bytes " + size + "\nsource test data\n");
  db.open(s.index(), s.data());
  ASSERT_TRUE(db.segment_record());
  EXPECT_EQ(db.segment_record()->source, "test data");
  // A point on a segment is at most half the segment's length from the nearer end, so with
  // segments of up to 0.5 km the shore can be 0.25 km closer than the nearest vertex.
  EXPECT_EQ(db.segment_margin_km(), 0.25);

  // A record of other data, or one that does not read, is refused with the
  // database, and what was open stays.
  io::replace_file(record, "max-segment-km 0.1\ndata-bytes 1\n");
  EXPECT_THAT([&] { db.open(s.index(), s.data()); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("not this one")));
  // Here the size is right and the longest segment of zero is what makes the record invalid.
  io::replace_file(record, "max-segment-km 0\ndata-bytes " + size + "\n");
  EXPECT_THAT([&] { db.open(s.index(), s.data()); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("invalid shoreline segment record")));
  EXPECT_EQ(db.segment_margin_km(), 0.25);

  std::filesystem::remove(record);
  db.open(s.index(), s.data());
  EXPECT_EQ(db.segment_margin_km(), 0.0) << "the record went with the database";
}

// The real world's coastline. The reference is a scan over every vertex of
// the source text (read independently of the database files).
class world_shoreline : public testing::Test {
 protected:
  struct unit {
    double x, y, z;
  };

  // The axis y points to the north pole and z to longitude 0 on the equator. For two such vectors
  // the dot product is the cosine of the angle between them.
  static unit to_unit(const geo_point& p) {
    const double lon = p.longitude * 3.141592653589793 / 180000000.0;
    const double lat = p.latitude * 3.141592653589793 / 180000000.0;
    return {std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
  }

  static void SetUpTestSuite() {
    // Built once for all tests of this class and shared by them, since reading and unpacking the
    // coastline for each test would repeat the same work. The tests only query both objects.
    db = new shoreline_database;
    db->open(TARV_SHORELINE_DIR "/shoreline.idx", TARV_SHORELINE_DIR "/shoreline.dat");
    vertices = new std::vector<unit>;
    std::FILE* text = ::popen("xz -dc " TARV_SOURCE_DIR "/data/coastline-low.txt.xz", "r");
    char line[128];
    while (std::fgets(line, sizeof line, text) != nullptr) {
      double lon = 0, lat = 0;
      // Lines that begin with > or do not hold two numbers carry no vertex. The others are
      // longitude first, then latitude, rounded to millionths so that the scan measures to
      // positions of the precision geo_point can hold.
      if (line[0] == '>' || std::sscanf(line, "%lf %lf", &lon, &lat) != 2) continue;
      vertices->push_back(to_unit(
          {static_cast<std::int32_t>(std::lround(lon * 1e6)), static_cast<std::int32_t>(std::lround(lat * 1e6))}));
    }
    ::pclose(text);
  }
  static void TearDownTestSuite() {
    delete db;
    delete vertices;
  }

  // Distance in km to the nearest vertex, by scanning them all.
  static double brute_force(const geo_point& p) {
    const unit u = to_unit(p);
    // The largest cosine belongs to the smallest angle, so the arc cosine is needed only once,
    // after the loop. The start of -2 is below every possible cosine, so the first vertex replaces
    // it.
    double best = -2;
    for (const unit& v : *vertices) best = std::max(best, u.x * v.x + u.y * v.y + u.z * v.z);
    return std::acos(std::clamp(best, -1.0, 1.0)) * 6378.137;
  }

  static shoreline_database* db;
  static std::vector<unit>* vertices;
};
shoreline_database* world_shoreline::db = nullptr;
std::vector<world_shoreline::unit>* world_shoreline::vertices = nullptr;

TEST_F(world_shoreline, reference_distances) {
  // Pins the size of the reference: a text that was read only in part, or not at all, fails here
  // before the distances are compared.
  ASSERT_EQ(vertices->size(), 93261u);
  struct reference {
    const char* name;
    geo_point position;
    double km;
  };
  const reference references[] = {
      {"english_channel", {-1 * deg, 50 * deg}, 38.582},
      {"mid_atlantic", {-40 * deg, 30 * deg}, 1316.596},
      {"oslo_fjord", {10600000, 59800000}, 4.444},
      {"near_the_antimeridian", {-179900000, -17500000}, 58.452},
  };
  for (const auto& r : references) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(brute_force(r.position), r.km, 0.001);
    EXPECT_EQ(db->proximity(r.position, r.km + 0.01), 2u);
    EXPECT_EQ(db->proximity(r.position, r.km - 0.01), 0u);
  }
}

TEST_F(world_shoreline, proximity_agrees_with_brute_force_everywhere) {
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::int32_t> lon(-180 * deg, 180 * deg);
  std::uniform_int_distribution<std::int32_t> lat(-89 * deg, 89 * deg);
  std::uniform_int_distribution<std::int32_t> near_180(-1 * deg, 1 * deg);
  std::uniform_real_distribution<double> factor(0.5, 1.5);
  int near = 0, far = 0;
  for (int i = 0; i < 400; ++i) {
    geo_point p{lon(random), lat(random)};
    if (i % 4 == 0) {
      // Along the antimeridian, on either side.
      const std::int32_t offset = near_180(random);
      // An offset of 0.3 degrees gives 179.7 and one of -0.3 gives -179.7, so the point stays
      // within range on both sides of the meridian.
      p.longitude = offset >= 0 ? 180 * deg - offset : -180 * deg - offset;
    }
    const double nearest = brute_force(p);
    const double km = nearest * factor(random);
    // The scan and the database compute the distance separately and may differ in the last digits,
    // so a limit within a millimetre of the nearest vertex has no certain answer and is left out.
    if (std::abs(km - nearest) < 1e-6) continue;
    const unsigned expected = nearest < km ? 2 : 0;
    (expected == 2 ? near : far)++;
    ASSERT_EQ(db->proximity(p, km), expected)
        << "at " << p.longitude << "," << p.latitude << " within " << km << " km (nearest " << nearest << ")";
  }
  EXPECT_GT(near, 100);
  EXPECT_GT(far, 100);
}

}  // namespace
