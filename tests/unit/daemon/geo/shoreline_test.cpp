// The shoreline database on small databases built in the test, and on the
// real world database built from the shipped coastline data, against a
// brute-force scan.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "common/geo/shoreline_segment_record.h"
#include "common/io/output_stream.h"
#include "common/io/replace_file.h"
#include "daemon/geo/shoreline_database.h"
#include "tests/support/scratch_dir.h"
#include "tools/shoreline/shoreline_writer.h"

namespace {

using kvnd::geo::geo_point;
using kvnd::geo::shoreline_database;
using kvnd::geo::vertex_list;
using tarv::testing::scratch_dir;

constexpr std::int32_t deg = 1000000;

// A database in a scratch directory.
struct small_database {
  explicit small_database(int columns = 36, int rows = 18) : grid(columns, rows) {}
  void add(const vertex_list& segment) { grid.add_segment(segment); }
  shoreline_database& open() {
    tarv::shoreline::write_database(grid, index(), data());
    db.open(index(), data());
    return db;
  }
  std::string index() const { return dir.file("shore.idx"); }
  std::string data() const { return dir.file("shore.dat"); }

  scratch_dir dir;
  tarv::shoreline::tile_grid grid;
  shoreline_database db;
};

// A point d km north of p (great circle along the meridian).
geo_point north_of(geo_point p, double km) {
  return {p.longitude, p.latitude + static_cast<std::int32_t>(km / 6378.137 * 180000000.0 / 3.141592653589793)};
}

TEST(shoreline, never_opened_answers_zero) {
  shoreline_database db;
  scratch_dir dir;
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
  const double exact = shoreline_database::vertex_distance({coast}, ship);
  EXPECT_NEAR(exact, 2.0, 0.01);
  EXPECT_EQ(db.proximity(ship, 5.0), 2u);
  EXPECT_EQ(db.proximity(ship, exact), 0u) << "at exactly the distance it is not near";
  EXPECT_EQ(db.proximity(ship, 1.0), 0u);
}

TEST(shoreline, vessel_on_a_vertex_is_near_shore) {
  // Unit vectors of this point multiply out to a hair above 1.
  const geo_point on{23647517, 80121614};
  EXPECT_EQ(shoreline_database::vertex_distance({on}, on), 0.0);
  small_database s;
  s.add({on});
  EXPECT_EQ(s.open().proximity(on, 0.5), 2u);
}

TEST(shoreline, shoreline_in_a_neighbouring_tile_is_found) {
  small_database s;  // 10-degree tiles
  const geo_point ship{9 * deg + 950000, 5 * deg};   // just west of a tile edge
  const geo_point coast{10 * deg + 50000, 5 * deg};  // just east of it, ~11 km away
  s.add({coast});
  auto& db = s.open();
  EXPECT_EQ(db.proximity(ship, 20.0), 2u);
  EXPECT_EQ(db.proximity(ship, 5.0), 0u);
}

TEST(shoreline, shoreline_across_the_antimeridian_is_found) {
  for (int columns : {36, 360}) {
    SCOPED_TRACE(columns);
    small_database s(columns, columns / 2);
    const geo_point ship{179990000, -17500000};
    const geo_point coast{-179990000, -17500000};  // about 2.1 km away across 180 degrees
    s.add({coast});
    auto& db = s.open();
    EXPECT_EQ(db.proximity(ship, 5.0), 2u);
    EXPECT_EQ(db.proximity(coast, 5.0), 0u + 2u) << "the coast is near itself";
    small_database reverse(columns, columns / 2);
    reverse.add({ship});
    EXPECT_EQ(reverse.open().proximity(coast, 5.0), 2u);
  }
}

TEST(shoreline, plus_180_is_stored_in_the_first_column) {
  small_database s;
  s.add({{180 * deg, 0}});
  auto& db = s.open();
  EXPECT_EQ(db.proximity({-180 * deg + 1000, 0}, 1.0), 2u);
  EXPECT_EQ(db.proximity({180 * deg, 0}, 1.0), 2u);
}

TEST(shoreline, queries_near_the_poles_end_and_find_shore_across_the_pole) {
  small_database s;
  s.add({{100 * deg, 89 * deg}});
  auto& db = s.open();
  EXPECT_EQ(db.proximity({-80 * deg, 89 * deg}, 300.0), 2u) << "across the north pole, about 222 km";
  EXPECT_EQ(db.proximity({-80 * deg, 89 * deg}, 200.0), 0u);
  EXPECT_EQ(db.proximity({0, -90 * deg}, 20000.0), 2u);
  EXPECT_EQ(db.proximity({0, 90 * deg}, 1e12), 2u);
}

TEST(shoreline, tile_cache_keeps_the_nine_most_recent) {
  small_database s;
  // One vertex in each of ten tiles along the equator, far apart.
  for (int i = 0; i < 10; ++i) s.add({{(-175 + 30 * i) * deg, 5 * deg}});
  auto& db = s.open();
  auto query = [&](int i) { db.proximity({(-175 + 30 * i) * deg, 5 * deg}, 1.0); };
  for (int i = 0; i < 9; ++i) query(i);
  EXPECT_EQ(db.tiles_read(), 9u);
  query(0);  // most recently used again
  EXPECT_EQ(db.tiles_read(), 9u);
  query(9);  // a tenth tile pushes out the least recently used: tile 1
  EXPECT_EQ(db.tiles_read(), 10u);
  query(0);
  EXPECT_EQ(db.tiles_read(), 10u);
  query(1);
  EXPECT_EQ(db.tiles_read(), 11u);
}

TEST(shoreline, tile_without_shoreline_offset_is_not_read_or_cached) {
  small_database s;
  s.add({{5 * deg, 5 * deg}});
  s.open();
  // Rewrite the index: the tile's offset becomes "no shoreline".
  const std::uint32_t tile = s.grid.tile_of({5 * deg, 5 * deg});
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
  auto expect_refused = [&](const char* name, const std::string& message) {
    SCOPED_TRACE(name);
    EXPECT_THAT([&] { db.open(s.index(), s.data()); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(message)));
    EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 10.0), 2u) << "the previous database stays";
  };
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

TEST(shoreline, tile_record_for_another_tile_is_an_invalid_offset) {
  small_database s;
  s.add({{5 * deg, 5 * deg}});
  s.open();
  const std::uint32_t tile = s.grid.tile_of({5 * deg, 5 * deg});
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, 18, {{tile + 1, 0}});
  shoreline_database db;
  db.open(s.index(), s.data());
  EXPECT_THAT([&] { db.proximity({15 * deg, 5 * deg}, 1.0); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("invalid tile offset!")));
  // A data file that ends inside a record.
  tarv::shoreline::write_index(s.index(), 0x01000001, 36, 18, {{tile, 3}});
  db.open(s.index(), s.data());
  EXPECT_THROW(db.proximity({5 * deg, 5 * deg}, 1.0), std::runtime_error);
}

TEST(shoreline, reopening_empties_the_cache_and_uses_the_new_data) {
  small_database first;
  first.add({{5 * deg, 5 * deg}});
  auto& db = first.open();
  EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 1.0), 2u);
  small_database second;
  second.add({{6 * deg, 6 * deg}});  // same tile, another place
  tarv::shoreline::write_database(second.grid, second.index(), second.data());
  db.open(second.index(), second.data());
  EXPECT_EQ(db.proximity({5 * deg, 5 * deg}, 1.0), 0u) << "a cached tile of the old data answered";
  EXPECT_EQ(db.proximity({6 * deg, 6 * deg}, 1.0), 2u);
}

TEST(shoreline, the_segment_record_beside_the_data_gives_the_margin) {
  small_database s;
  s.add({{5 * deg, 5 * deg}});
  auto& db = s.open();
  EXPECT_FALSE(db.segment_record());
  EXPECT_EQ(db.segment_margin_km(), 0.0) << "without a record the distance is to vertices alone";

  const std::string record = kvnd::geo::segment_record_path(s.data());
  const std::string size = std::to_string(std::filesystem::file_size(s.data()));
  io::replace_file(record, "max-segment-km 0.5\ndata-bytes " + size + "\nsource test data\n");
  db.open(s.index(), s.data());
  ASSERT_TRUE(db.segment_record());
  EXPECT_EQ(db.segment_record()->source, "test data");
  EXPECT_EQ(db.segment_margin_km(), 0.25);

  // A record of other data, or one that does not read, is refused with the
  // database, and what was open stays.
  io::replace_file(record, "max-segment-km 0.1\ndata-bytes 1\n");
  EXPECT_THAT([&] { db.open(s.index(), s.data()); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("not this one")));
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

  static unit to_unit(const geo_point& p) {
    const double lon = p.longitude * 3.141592653589793 / 180000000.0;
    const double lat = p.latitude * 3.141592653589793 / 180000000.0;
    return {std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
  }

  static void SetUpTestSuite() {
    db = new shoreline_database;
    db->open(TARV_SHORELINE_DIR "/shoreline.idx", TARV_SHORELINE_DIR "/shoreline.dat");
    vertices = new std::vector<unit>;
    std::FILE* text = ::popen("xz -dc " TARV_SOURCE_DIR "/data/coastline-low.txt.xz", "r");
    char line[128];
    while (std::fgets(line, sizeof line, text) != nullptr) {
      double lon = 0, lat = 0;
      if (line[0] == '>' || std::sscanf(line, "%lf %lf", &lon, &lat) != 2) continue;
      vertices->push_back(to_unit({static_cast<std::int32_t>(std::lround(lon * 1e6)),
                                   static_cast<std::int32_t>(std::lround(lat * 1e6))}));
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
      p.longitude = offset >= 0 ? 180 * deg - offset : -180 * deg - offset;
    }
    const double nearest = brute_force(p);
    const double km = nearest * factor(random);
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
