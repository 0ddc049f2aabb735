// The shoreline builder: great-circle densification (lengths cross-checked
// with GeographicLib on the unit's sphere), the segment record beside the
// database, and tarv-shoreline-build on text and on GSHHG through gmt coast.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <filesystem>

#include "common/geo/shoreline_segment_record.h"
#include "common/io/replace_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tools/shoreline/densify.h"

namespace {

using kvnd::geo::geo_point;
using kvnd::geo::vertex_list;
using tarv::testing::run_program;
using tarv::testing::scratch_dir;
using testing::HasSubstr;

// Coordinates are whole millionths of a degree, longitude first: {179 * deg + 999000, -17 * deg}
// is 179.999 E, 17 S. Even 180 degrees is only 180,000,000, which fits in 32 bits.
constexpr std::int32_t deg = 1000000;

// Distances on the sphere the unit measures on, by GeographicLib.
const GeographicLib::Geodesic sphere(6378137.0, 0.0);

// GeographicLib wants latitude before longitude, in decimal degrees, so the fields swap places
// here. With zero flattening its geodesic is the great circle, computed independently of the
// builder.
double geodesic_km(const geo_point& a, const geo_point& b) {
  double metres = 0;
  sphere.Inverse(a.latitude / 1e6, a.longitude / 1e6, b.latitude / 1e6, b.longitude / 1e6, metres);
  return metres / 1000;
}

TEST(shoreline_builder, segment_lengths_agree_with_geographiclib) {
  // The later pairs are the awkward ones: 0.002 degrees across the antimeridian, 0.02 degrees
  // straight over the pole, and a single millionth of a degree at 80 N, about 19 mm. The tolerance
  // of 1e-6 km is 1 mm, so a formula that takes the arc cosine of nearly 1 and gets zero would
  // fail on the last pair.
  const std::pair<geo_point, geo_point> pairs[] = {
      {{0, 0}, {1 * deg, 0}},
      {{-5 * deg, 49 * deg}, {-4 * deg, 50 * deg}},
      {{179 * deg + 999000, -17 * deg}, {-179 * deg - 999000, -17 * deg}},
      {{10 * deg, 89 * deg + 990000}, {-170 * deg, 89 * deg + 990000}},
      {{23647517, 80121614}, {23647518, 80121614}},
  };
  for (const auto& [a, b] : pairs) {
    EXPECT_NEAR(tarv::shoreline::segment_km(a, b), geodesic_km(a, b), 1e-6) << a.longitude << "," << a.latitude;
  }
}

TEST(shoreline_builder, densified_segments_are_no_longer_than_the_limit_and_on_the_great_circle) {
  struct row {
    const char* name;
    vertex_list segment;
    double max_km;
  };
  // Near the pole the great circle and the parallel differ clearly: at 89.9 N a quarter turn is
  // about 15.7 km direct but 17.5 km along the parallel, so interpolating longitude and latitude
  // separately would fail the sum below. In the antimeridian row, longitudes taken at face value
  // would lead 359.8 degrees the wrong way round.
  const row rows[] = {
      {"along the equator", {{0, 0}, {1 * deg, 0}}, 0.5},
      {"a diagonal at 49 N, three vertices", {{-5 * deg, 49 * deg}, {-4 * deg, 50 * deg}, {-4 * deg, 49 * deg}}, 0.5},
      {"across the antimeridian", {{179 * deg + 900000, -17 * deg}, {-179 * deg - 900000, -17 * deg}}, 0.5},
      {"near the pole", {{0, 89 * deg + 900000}, {90 * deg, 89 * deg + 900000}}, 1.0},
      {"a long leg", {{-40 * deg, 30 * deg}, {-10 * deg, 50 * deg}}, 5.0},
      {"already short enough, and a repeated vertex", {{0, 0}, {1000, 0}, {1000, 0}, {2000, 1000}}, 0.5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const vertex_list out = tarv::shoreline::densified(r.segment, r.max_km);
    double original_km = 0;
    for (std::size_t i = 1; i < r.segment.size(); ++i) original_km += geodesic_km(r.segment[i - 1], r.segment[i]);
    double pieces_km = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
      const double km = geodesic_km(out[i - 1], out[i]);
      // The slack of 1e-9 km, a micrometre, absorbs the rounding difference between GeographicLib
      // and the builder's own distance.
      ASSERT_LE(km, r.max_km + 1e-9) << "piece " << i;
      pieces_km += km;
    }
    // Off the great circle the pieces would add up to more; rounding to
    // millionths of a degree moves each point by less than 0.08 m.
    EXPECT_NEAR(pieces_km, original_km, 1e-4 * static_cast<double>(out.size()));
    // No slack here: by the builder's own measure the limit must hold exactly, after the new
    // points are rounded.
    EXPECT_LE(tarv::shoreline::longest_segment_km(out), r.max_km);
    // The original vertices stay, in order.
    std::size_t next = 0;
    // Walks the output once and advances only on the next expected vertex, so extra points are
    // skipped but a lost or reordered one leaves next short. A repeated vertex has to appear
    // twice.
    for (const geo_point& p : out) {
      if (next < r.segment.size() && p == r.segment[next]) ++next;
    }
    EXPECT_EQ(next, r.segment.size());
    EXPECT_EQ(out.front(), r.segment.front());
    EXPECT_EQ(out.back(), r.segment.back());
  }
  // A leg within the limit comes back untouched. At 50 km, 111.3 / 50 = 2.2 rounds up to three
  // pieces, hence four vertices. A zero limit is refused even for a single point, where there is
  // no leg to split.
  EXPECT_EQ(tarv::shoreline::densified({{0, 0}, {1 * deg, 0}}, 200.0), (vertex_list{{0, 0}, {1 * deg, 0}}));
  EXPECT_EQ(tarv::shoreline::densified({{0, 0}, {1 * deg, 0}}, 50.0).size(), 4u) << "111.3 km in three pieces";
  EXPECT_THROW(tarv::shoreline::densified({{0, 0}}, 0.0), std::invalid_argument);
}

TEST(shoreline_builder, segment_record_round_trip_and_refusals) {
  // This length needs all 17 significant digits to survive as text; fewer would break the equality
  // after parsing.
  kvnd::geo::shoreline_segment_record record{0.49999947456532445, 95093126, "gmt coast -Df (GSHHG, full resolution)"};
  const std::string text = kvnd::geo::format_segment_record(record);
  EXPECT_THAT(text, HasSubstr("\nmax-segment-km 0.49999947456532445\n"));
  EXPECT_EQ(kvnd::geo::parse_segment_record(text, "r"), record);
  // Carriage returns, another key order and unknown keys are accepted, so a record may gain keys
  // without breaking this reader.
  EXPECT_EQ(
      kvnd::geo::parse_segment_record("data-bytes 3\r\nmax-segment-km 2.5\r\nlater-key x\r\n", "r").max_segment_km,
      2.5);
  // Both keys are required and a number must fill its whole value, which is why 0.5km fails. Lines
  // are counted from 1 in the message.
  const std::pair<const char*, const char*> refused[] = {
      {"data-bytes 3\n", "no max-segment-km"},
      {"max-segment-km 0.5\n", "no data-bytes"},
      {"max-segment-km 0\ndata-bytes 3\n", "positive number"},
      {"max-segment-km -1\ndata-bytes 3\n", "positive number"},
      {"max-segment-km nan\ndata-bytes 3\n", "positive number"},
      {"max-segment-km 0.5km\ndata-bytes 3\n", "positive number"},
      {"max-segment-km 0.5\ndata-bytes -3\n", "number of bytes"},
      {"max-segment-km\ndata-bytes 3\n", "line 1 is not 'key value'"},
  };
  for (const auto& [bad, why] : refused) {
    EXPECT_THAT([&] { kvnd::geo::parse_segment_record(bad, "the record"); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::AllOf(HasSubstr("invalid shoreline segment record 'the record'"), HasSubstr(why))))
        << bad;
  }

  scratch_dir dir;
  const std::string data = dir.write("shore.dat", "1234567");
  // A database without a record is a normal case and gives nullopt, not an error. The seven bytes
  // written above matter: data-bytes 7 is accepted, and 8 throws because the record then belongs
  // to other data.
  EXPECT_EQ(kvnd::geo::read_segment_record(data), std::nullopt);
  io::replace_file(kvnd::geo::segment_record_path(data), "max-segment-km 0.5\ndata-bytes 7\n");
  EXPECT_EQ(kvnd::geo::read_segment_record(data)->max_segment_km, 0.5);
  io::replace_file(kvnd::geo::segment_record_path(data), "max-segment-km 0.5\ndata-bytes 8\n");
  EXPECT_THAT([&] { kvnd::geo::read_segment_record(data); },
              testing::ThrowsMessage<std::runtime_error>(HasSubstr("not this one")));
}

class shoreline_build_program : public testing::Test {
 protected:
  // Every build in a test writes to the same two paths, so a second call replaces the output of
  // the first.
  tarv::testing::program_result build(std::vector<std::string> args) {
    args.insert(args.begin(), TARV_SHORELINE_BUILD);
    args.insert(args.end(), {"--index", dir.file("shore.idx"), "--data", dir.file("shore.dat")});
    return run_program(args);
  }
  std::string record_path() const { return kvnd::geo::segment_record_path(dir.file("shore.dat")); }

  scratch_dir dir;
};

TEST_F(shoreline_build_program, densified_text_gets_its_record_and_plain_text_none) {
  // Two segments; the longest leg is 1 degree of the equator, 111.3 km: in
  // twelve pieces of 9.28 km.
  const std::string text = dir.write("coast.txt", "> one\n0 0\n1 0\n> two\n10 10\n10.001 10\n");
  // 111.3 / 10 rounds up to 12 pieces, so 13 vertices; the second segment is about 0.1 km long and
  // keeps its 2, which makes 15.
  const auto densified = build({"--max-segment", "10", text});
  ASSERT_EQ(densified.status, 0) << densified.output;
  EXPECT_THAT(densified.output, HasSubstr("2 segments, 15 vertices (4 read)"));
  const auto record = kvnd::geo::read_segment_record(dir.file("shore.dat"));
  ASSERT_TRUE(record);
  EXPECT_GT(record->max_segment_km, 9.2);
  EXPECT_LE(record->max_segment_km, 10.0);
  EXPECT_EQ(record->data_bytes, std::filesystem::file_size(dir.file("shore.dat")));
  EXPECT_EQ(record->source, "coast.txt, densified to 10 km");

  // Built again without densifying: the record of the earlier data goes.
  const auto plain = build({text});
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_THAT(plain.output, HasSubstr("2 segments, 4 vertices (4 read)"));
  // A record left behind would describe data that has been replaced, and read_segment_record
  // throws when the sizes differ.
  EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(shoreline_build_program, gshhg_through_gmt_coast) {
  // The crude resolution of the whole world: quick, and its segments are
  // long (tens of kilometres), so the limit shows.
  const auto built = build({"--gshhg", "crude", "--max-segment", "5"});
  ASSERT_EQ(built.status, 0) << built.output;
  const auto record = kvnd::geo::read_segment_record(dir.file("shore.dat"));
  ASSERT_TRUE(record);
  EXPECT_LE(record->max_segment_km, 5.0);
  // The lower bound shows that legs were really split: any leg over 20 km yields equal pieces
  // longer than 4 km, for instance 21 km in five pieces of 4.2.
  EXPECT_GT(record->max_segment_km, 4.0);
  EXPECT_EQ(record->source, "gmt coast -Dc (GSHHG, crude resolution), densified to 5 km");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("gmt"))) << "gmt left a file behind";
  }
  // An unknown resolution exits with 1, conflicting arguments with 2. This test never writes
  // coast.txt, so the 2 comes from the arguments and not from reading the file.
  EXPECT_EQ(build({"--gshhg", "finest"}).status, 1);
  EXPECT_EQ(build({"--gshhg", "crude", dir.file("coast.txt")}).status, 2) << "both GSHHG and a file";
}

}  // namespace
