// Does the unit ever answer "far" where the coast is near? Positions near
// real coasts (the shipped low-resolution world, and full-resolution GSHHG
// extracts of a fjord coast, an archipelago, Chile's channels and islands
// across the antimeridian, read through gmt coast) are checked against the
// geography manager's transmit decision at 12, 25, 70 and 125 km, with a
// database densified to 0.5 km by tarv-shoreline-build. The true distance is
// this test's own: from the position to the great-circle arcs of the source
// coastline on the unit's sphere, cross-checked with GeographicLib.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/param/parameter_set.h"
#include "daemon/geo/map_manager.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/great_circle_arcs.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using kvnd::geo::geo_point;
using tarv::testing::run_program;
using tarv::testing::scratch_dir;

using namespace tarv::testing::sphere;

constexpr double thresholds_km[] = {12, 25, 70, 125};

// A coastline arc, with the vertices it joins.
struct coast_arc : arc {
  geo_point from, to;
};

struct coastline {
  std::string text;  // as the builder reads it
  std::vector<coast_arc> arcs;
  std::vector<geo_point> vertices;
};

void parse(const std::string& text, coastline& into) {
  into.text += text;
  std::istringstream lines(text);
  std::string line;
  bool open = false;
  geo_point last;
  while (std::getline(lines, line)) {
    if (line.starts_with(">")) {
      open = false;
      continue;
    }
    double lon = 0, lat = 0;
    if (std::sscanf(line.c_str(), "%lf %lf", &lon, &lat) != 2) continue;
    const geo_point p{static_cast<std::int32_t>(std::lround(lon * 1e6)),
                      static_cast<std::int32_t>(std::lround(lat * 1e6))};
    into.vertices.push_back(p);
    if (open) into.arcs.push_back({arc_between(last, p), last, p});
    last = p;
    open = true;
  }
}

struct truth {
  double km;
  const coast_arc* nearest;
};

truth true_distance(const coastline& c, const geo_point& p) {
  const vec u = unit_of(p);
  truth best{1e100, nullptr};
  for (const coast_arc& s : c.arcs) {
    const double km = arc_km(u, s);
    if (km < best.km) best = {km, &s};
  }
  return best;
}

// The same distance by GeographicLib: the arc sampled every few metres on
// the sphere, the nearest sample's geodesic distance.
double geographiclib_km(const coast_arc& s, const geo_point& p) {
  const GeographicLib::Geodesic sphere(radius_km * 1000, 0);
  const GeographicLib::GeodesicLine line =
      sphere.InverseLine(s.from.latitude / 1e6, s.from.longitude / 1e6, s.to.latitude / 1e6, s.to.longitude / 1e6);
  const int samples = std::max(2, static_cast<int>(line.Distance() / 5) + 1);
  double best = 1e100;
  for (int i = 0; i <= samples; ++i) {
    double lat = 0, lon = 0, metres = 0;
    line.Position(line.Distance() * i / samples, lat, lon);
    sphere.Inverse(p.latitude / 1e6, p.longitude / 1e6, lat, lon, metres);
    best = std::min(best, metres / 1000);
  }
  return best;
}

// Positions up to 150 km from vertices of the coast, in any direction.
std::vector<geo_point> near_the_coast(const coastline& c, int count, unsigned seed) {
  const GeographicLib::Geodesic sphere(radius_km * 1000, 0);
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> vertex(0, c.vertices.size() - 1);
  std::uniform_real_distribution<double> bearing(0, 360), km(0, 150);
  std::vector<geo_point> positions;
  for (int i = 0; i < count; ++i) {
    const geo_point from = c.vertices[vertex(random)];
    double lat = 0, lon = 0;
    sphere.Direct(from.latitude / 1e6, from.longitude / 1e6, bearing(random), km(random) * 1000, lat, lon);
    positions.push_back(
        {static_cast<std::int32_t>(std::lround(lon * 1e6)), static_cast<std::int32_t>(std::lround(lat * 1e6))});
  }
  return positions;
}

struct tally {
  int wrong_far = 0;
  int wrong_near = 0;
  int within = 0;  // cases truly within a threshold
  std::string first_miss;
};

// The geography manager on a database, answering as the unit's transmit
// decision does.
class unit_geography {
 public:
  explicit unit_geography(const std::string& dir) {
    params_.set("SHORELINE-MAP-DATA", 0, dir + "/shoreline.dat");
    params_.set("SHORELINE-MAP-INDEX", 0, dir + "/shoreline.idx");
    params_.set("COORDINATED-AREA-MAP", 0, dir + "/none");
    map_.load({params_, true});
  }
  bool near(const geo_point& p, double km) { return map_.check_position(p, km).result == kvnd::geo::near_shoreline; }
  double margin_km() const { return map_.shoreline_margin_km(); }

 private:
  kvnd::parameter_set params_;
  kvnd::upload_manager uploads_;  // takes the transfer items
  kvnd::map_manager map_;
};

// A position and its true distance to the coast.
struct case_ {
  geo_point position;
  double km;
};

std::vector<case_> cases_near(const coastline& c, int count, unsigned seed) {
  std::vector<case_> cases;
  for (const geo_point& p : near_the_coast(c, count, seed)) cases.push_back({p, true_distance(c, p).km});
  return cases;
}

tally check(unit_geography& unit, const std::vector<case_>& cases) {
  tally t;
  for (const auto& [p, km] : cases) {
    for (const double limit : thresholds_km) {
      const bool near = unit.near(p, limit);
      if (km < limit) ++t.within;
      if (km < limit && !near) {
        if (t.wrong_far++ == 0) {
          t.first_miss = std::to_string(p.latitude / 1e6) + "," + std::to_string(p.longitude / 1e6) + " is " +
                         std::to_string(km) + " km from the coast, answered far at " + std::to_string(limit) + " km";
        }
      }
      // Near only where the coast is within the limit plus the margin
      // (1 m for the rounding of points to millionths of a degree).
      if (near && km >= limit + unit.margin_km() + 0.001) ++t.wrong_near;
    }
  }
  return t;
}

class shoreline_accuracy : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = new scratch_dir;
    // gmt leaves its history file in GMT_TMPDIR.
    ::setenv("GMT_TMPDIR", work->path().c_str(), 1);
    low = new coastline;
    const auto text = run_program({"xz", "-dc", TARV_SOURCE_DIR "/data/coastline-low.txt.xz"});
    ASSERT_EQ(text.status, 0);
    parse(text.output, *low);
    build(low->text, "low", "0.5");
    build(low->text, "low-20km", "20");

    regions = new std::vector<coastline>;
    // West Norway's fjords and skerries, the Stockholm archipelago, Chile's
    // channels, and Fiji on both sides of 180 degrees.
    const std::vector<std::vector<const char*>> extracts = {{"-R4.8/6.5/59.8/60.8"},
                                                            {"-R18.2/19.2/59.2/59.8"},
                                                            {"-R-74/-72/-46/-44"},
                                                            {"-R178/180/-19/-16", "-R-180/-178/-19/-16"}};
    std::string all;
    for (const auto& parts : extracts) {
      coastline& region = regions->emplace_back();
      for (const char* part : parts) {
        const auto dumped = run_program(
            {"gmt", "coast", part, "-Df", "-W", "-M", "--FORMAT_FLOAT_OUT=%.6f", "--IO_COL_SEPARATOR=space"});
        ASSERT_EQ(dumped.status, 0) << part;
        parse(dumped.output, region);
      }
      ASSERT_GT(region.arcs.size(), 1000u) << parts[0];
      all += region.text;
    }
    build(all, "full", "0.5");
  }
  static void TearDownTestSuite() {
    delete regions;
    delete low;
    delete work;
  }

  // A database of text densified to max_km in WORK/name, by the builder
  // program.
  static void build(const std::string& text, const std::string& name, const char* max_km) {
    const std::string input = work->write(name + ".txt", text);
    std::filesystem::create_directories(work->file(name));
    const auto built =
        run_program({TARV_SHORELINE_BUILD, "--max-segment", max_km, "--index", work->file(name + "/shoreline.idx"),
                     "--data", work->file(name + "/shoreline.dat"), input});
    ASSERT_EQ(built.status, 0) << built.output;
  }

  static scratch_dir* work;
  static coastline* low;
  static std::vector<coastline>* regions;
};
scratch_dir* shoreline_accuracy::work = nullptr;
coastline* shoreline_accuracy::low = nullptr;
std::vector<coastline>* shoreline_accuracy::regions = nullptr;

TEST_F(shoreline_accuracy, the_tests_distance_agrees_with_geographiclib) {
  const std::vector<geo_point> positions = near_the_coast((*regions)[0], 10, 7);
  const std::vector<geo_point> wide = near_the_coast(*low, 10, 8);
  for (const auto& [c, list] : {std::pair{&(*regions)[0], &positions}, {low, &wide}}) {
    for (const geo_point& p : *list) {
      const truth t = true_distance(*c, p);
      ASSERT_NE(t.nearest, nullptr);
      // Sampled every 5 m at most: the samples lie up to 2.5 m beyond the
      // foot of the perpendicular.
      const double sampled = geographiclib_km(*t.nearest, p);
      EXPECT_LE(t.km, sampled + 1e-6) << p.latitude << "," << p.longitude;
      EXPECT_NEAR(t.km, sampled, 0.003) << p.latitude << "," << p.longitude;
    }
  }
  // Between the vertices: a point abeam of the middle of a long arc is
  // nearer to the arc than to either end.
  coastline line;
  parse("> a line along the equator\n0 0\n2 0\n", line);
  const truth abeam = true_distance(line, {1000000, 100000});
  EXPECT_NEAR(abeam.km, 0.1 * pi / 180 * radius_km, 1e-6);
}

TEST_F(shoreline_accuracy, full_resolution_extracts_are_never_far_where_the_coast_is_near) {
  unit_geography unit(work->file("full"));
  ASSERT_GT(unit.margin_km(), 0.2) << "the builder's record gives the margin";
  ASSERT_LE(unit.margin_km(), 0.25);
  int within = 0;
  for (std::size_t r = 0; r < regions->size(); ++r) {
    SCOPED_TRACE("region " + std::to_string(r));
    const tally t = check(unit, cases_near((*regions)[r], 150, 100 + static_cast<unsigned>(r)));
    EXPECT_EQ(t.wrong_far, 0) << t.first_miss;
    EXPECT_EQ(t.wrong_near, 0);
    within += t.within;
  }
  EXPECT_GT(within, 600) << "most cases lie within a threshold";
}

TEST_F(shoreline_accuracy, the_low_resolution_world_densified_is_never_far_where_its_coast_is_near) {
  const std::vector<case_> cases = cases_near(*low, 300, 42);
  unit_geography densified(work->file("low"));
  const tally t = check(densified, cases);
  EXPECT_EQ(t.wrong_far, 0) << t.first_miss;
  EXPECT_EQ(t.wrong_near, 0);
  EXPECT_GT(t.within, 300);

  // Coarser, the margin does the work: segments of up to 20 km, 10 km added.
  unit_geography coarse(work->file("low-20km"));
  ASSERT_GT(coarse.margin_km(), 9.0);
  const tally c = check(coarse, cases);
  EXPECT_EQ(c.wrong_far, 0) << c.first_miss;
  EXPECT_EQ(c.wrong_near, 0);

  // The same positions against the demo's database, which is not densified
  // and has no record: measured to vertices alone, it misses coast that
  // lies between them.
  unit_geography vertices_only(TARV_SHORELINE_DIR);
  ASSERT_EQ(vertices_only.margin_km(), 0.0);
  EXPECT_GT(check(vertices_only, cases).wrong_far, 10);
}

}  // namespace
