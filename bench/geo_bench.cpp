// The shoreline query on the world database built from the shipped
// coastline, beside a brute-force scan of every vertex in the same run; and
// the service bound search over 200 areas of 5 polygons of 200 vertices.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"
#include "daemon/geo/map_manager.h"
#include "daemon/geo/shoreline_database.h"

namespace {

using kvnd::geo::geo_point;
using kvnd::geo::shoreline_database;

// Coordinates are whole millionths of a degree. The largest used here, 180 degrees, is 180,000,000
// and fits 32 bits, as does the full circle of 360,000,000.
constexpr std::int32_t deg = 1000000;

// Opened on the first call and shared by the shoreline benchmarks, so its cache and its count of
// tiles read carry over from one to the next. The object is deliberately left undeleted: the
// static is a reference, and no destructor runs at exit.
shoreline_database& world() {
  static shoreline_database& db = [] () -> shoreline_database& {
    auto* d = new shoreline_database;
    d->open(TARV_SHORELINE_DIR "/shoreline.idx", TARV_SHORELINE_DIR "/shoreline.dat");
    return *d;
  }();
  return db;
}

// Unpacks the coastline text once, through xz, and keeps the vertices for the rest of the run.
// They serve both to choose the test positions and as the input of the brute-force scan.
const kvnd::geo::vertex_list& every_vertex() {
  static const kvnd::geo::vertex_list& all = [] () -> const kvnd::geo::vertex_list& {
    auto* v = new kvnd::geo::vertex_list;
    std::FILE* text = ::popen("xz -dc " TARV_SOURCE_DIR "/data/coastline-low.txt.xz", "r");
    char line[128];
    while (std::fgets(line, sizeof line, text) != nullptr) {
      double lon = 0, lat = 0;
      // Lines starting with '>' separate the pieces of coastline and hold no vertex. Any other
      // line counts if two numbers can be read from it, longitude first.
      if (line[0] != '>' && std::sscanf(line, "%lf %lf", &lon, &lat) == 2) {
        // Rounded, not cut off: a product that lands just under a whole number, such as
        // 12345677.9999 for 12.345678 degrees, still becomes 12345678.
        v->push_back({static_cast<std::int32_t>(std::lround(lon * 1e6)), static_cast<std::int32_t>(std::lround(lat * 1e6))});
      }
    }
    ::pclose(text);
    return *v;
  }();
  return all;
}

// Random positions at sea whose nearest shoreline vertex is between min_km
// and max_km away.
std::vector<geo_point> positions_at_sea(double min_km, double max_km, unsigned seed) {
  std::vector<geo_point> p;
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> lon(-180 * deg, 180 * deg), lat(-70 * deg, 70 * deg);
  // Draws candidates until 256 pass the distance test, each one scanning the whole vertex list.
  // This is slow, but the callers keep the result in a static. The range must be one that random
  // points do hit, or the loop would not end.
  while (p.size() < 256) {
    const geo_point candidate{lon(random), lat(random)};
    const double km = shoreline_database::vertex_distance(every_vertex(), candidate);
    if (km > min_km && km < max_km) p.push_back(candidate);
  }
  return p;
}

// Range 1 of a benchmark: 0 open ocean (over 60 km from shore), 1 coastal
// water (5 to 60 km from shore).
const std::vector<geo_point>& ocean_positions(std::int64_t kind = 0) {
  // The upper limit of 1e9 km is larger than any distance on Earth, so just the lower one selects.
  // Both sets have fixed seeds and are the same in each run.
  static const std::vector<geo_point> open_ocean = positions_at_sea(60, 1e9, 7);
  static const std::vector<geo_point> coastal = [] {
    // Mostly where shorelines are: sample near vertices.
    std::vector<geo_point> p;
    std::mt19937 random(9);
    std::uniform_int_distribution<std::size_t> pick(0, every_vertex().size() - 1);
    // Up to half a degree either way, which is about 55 km in latitude and so matches the 60 km
    // limit below. Uniform points over the whole globe would seldom land that close to a shore.
    std::uniform_int_distribution<std::int32_t> shift(-deg / 2, deg / 2);
    while (p.size() < 256) {
      const geo_point v = every_vertex()[pick(random)];
      // The latitude is held within 89 degrees, since a shifted polar vertex could otherwise pass
      // the pole.
      const geo_point candidate{v.longitude + shift(random), std::clamp(v.latitude + shift(random), -89 * deg, 89 * deg)};
      const double km = shoreline_database::vertex_distance(every_vertex(), candidate);
      if (km > 5 && km < 60) p.push_back(candidate);
    }
    return p;
  }();
  return kind == 0 ? open_ocean : coastal;
}

// A new, distant position every query: the tiles it needs are not cached.
void shoreline_cold(benchmark::State& state) {
  const double km = static_cast<double>(state.range(0));
  const auto& positions = ocean_positions(state.range(1));
  shoreline_database& db = world();
  // The count runs on across benchmarks and across the library's repeated calls of this function,
  // so each call subtracts where it began. Calling world() and ocean_positions() above also keeps
  // their one-time setup out of the timed loop.
  const auto before = db.tiles_read();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(db.proximity(positions[i++ % positions.size()], km));
  state.counters["tiles_read_per_query"] =
      static_cast<double>(db.tiles_read() - before) / static_cast<double>(state.iterations());
}

// The same position 256 times in a row, as a vessel asks tick after tick:
// all but the first query find their tiles in the cache.
void shoreline_warm(benchmark::State& state) {
  const double km = static_cast<double>(state.range(0));
  const auto& positions = ocean_positions(state.range(1));
  shoreline_database& db = world();
  const auto before = db.tiles_read();
  std::size_t i = 0;
  // The division holds the position still: queries 0 to 255 use position 0, queries 256 to 511
  // position 1, and so on round the list.
  for (auto _ : state) benchmark::DoNotOptimize(db.proximity(positions[(i++ / 256) % positions.size()], km));
  state.counters["tiles_read_per_query"] =
      static_cast<double>(db.tiles_read() - before) / static_cast<double>(state.iterations());
}

// The yardstick for the open-ocean rows of the two benchmarks above: the same positions and
// distances, answered by measuring against the full vertex list. The scan does not stop early, so
// the distance asked hardly affects its time.
void shoreline_brute_force(benchmark::State& state) {
  const double km = static_cast<double>(state.range(0));
  const auto& positions = ocean_positions();
  const auto& all = every_vertex();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shoreline_database::vertex_distance(all, positions[i++ % positions.size()]) < km);
  }
}

void bounds_containing(benchmark::State& state) {
  // The process id in the name keeps two runs at the same time from sharing a directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarv-bench-bounds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937 random(11);
  std::uniform_int_distribution<std::int32_t> centre_lon(-170 * deg, 170 * deg), centre_lat(-60 * deg, 60 * deg);
  kvnd::map_manager geo;
  // Builds 200 areas of 5 polygons, 200,000 vertices in all, and passes each area through a real
  // bound file, so the manager loads it the way it loads any other.
  for (std::uint32_t area = 1; area <= 200; ++area) {
    std::vector<kvnd::geo::bound_record> polygons;
    for (std::uint32_t p = 1; p <= 5; ++p) {
      const std::int32_t lon = centre_lon(random), lat = centre_lat(random);
      kvnd::geo::vertex_list ring;
      for (int v = 0; v < 200; ++v) {
        // Steps of 1.8 degrees round a circle with a radius of 8 degrees. The first vertex is not
        // repeated at the end. Centres stay within 170 degrees of longitude and 60 of latitude, so
        // rings reach 178 and 68 at most and none crosses the date line or a pole.
        const double angle = 2 * 3.141592653589793 * v / 200;
        ring.push_back({lon + static_cast<std::int32_t>(8 * deg * std::cos(angle)),
                        lat + static_cast<std::int32_t>(8 * deg * std::sin(angle))});
      }
      polygons.push_back({p, "", ring, {}});
    }
    const auto bytes = kvnd::geo::write_service_bound_file(polygons);
    const std::string path = (dir / std::to_string(area)).string();
    io::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    geo.load_bound_file(area, path);
  }
  // The files are deleted before the timed loop, which then searches what was loaded.
  std::filesystem::remove_all(dir);
  std::uniform_int_distribution<std::int32_t> lon(-180 * deg, 180 * deg), lat(-70 * deg, 70 * deg);
  std::vector<geo_point> positions;
  for (int i = 0; i < 256; ++i) positions.push_back({lon(random), lat(random)});
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    // The filter accepts each area, so none is spared the search. Adding up the sizes uses the
    // result, which keeps the call from being optimized away, and gives the average reported
    // below.
    hits += geo.find_bounds_containing(positions[i++ % positions.size()], [](std::uint32_t) { return true; }).size();
  }
  state.counters["areas_found_per_query"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// Each takes four runs: 5 and 50 km, in open ocean and in coastal water.
BENCHMARK(shoreline_cold)->ArgsProduct({{5, 50}, {0, 1}});
BENCHMARK(shoreline_warm)->ArgsProduct({{5, 50}, {0, 1}});
BENCHMARK(shoreline_brute_force)->Arg(5)->Arg(50);
BENCHMARK(bounds_containing);

}  // namespace

BENCHMARK_MAIN();
