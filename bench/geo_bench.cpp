// The shoreline query of the unit's database beside a Boost.Geometry R-tree
// over the same vertices, at low resolution (the shipped coastline) and at
// full resolution (a database given with --full-db DIR, or the unit's own
// when the build makes one), over the same 100,000 random queries: half at
// positions anywhere on Earth (uniform on the sphere), half within 150 km
// of a random vertex (so mostly where shore is dense: fjords,
// archipelagos), each with a limit between 1 and 130 km. A brute-force scan
// of every vertex stands beside them as a sanity check. And the service
// bound search over 200 areas of 5 polygons of 200 vertices.
//
//   build/default/bench/geo_bench [--full-db DIR] [benchmark options]
//   build/default/bench/geo_bench [--full-db DIR] --check
//
// --check answers every query by the index, by the R-tree and by the tile
// walk that the database's layout describes (the reference), counts the
// answers that differ from the reference, times each query of the index
// alone (percentiles, per set), measures the memory the open database adds
// (anonymous resident memory, apart from the mapped file's pages), and
// prints it all as one JSON object.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/beam_ring.h"
#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"
#include "daemon/geo/map_manager.h"
#include "daemon/geo/shoreline_database.h"
#include "daemon/geo/shoreline_distance.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/shoreline_tile_walk.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
namespace sphere = kvnd::geo::sphere;
using kvnd::geo::geo_point;
using kvnd::geo::shoreline_database;

constexpr std::int32_t deg = 1000000;
constexpr std::size_t query_count = 100000;

struct query {
  geo_point at;
  double km;
};

// The strongest plain use of the R-tree for this question: the vertices as
// unit vectors, packed by the tree's bulk load; a query takes the box of the
// chord of the limit around the position's vector and stops at the first
// vertex nearer than the limit. Its measure is the database's own, the dot
// product judged against the limit's cosine first.
class rtree_peer {
 public:
  virtual ~rtree_peer() = default;
  virtual bool any_nearer(const geo_point& at, double km) const = 0;
};

template <class Parameters>
class rtree_peer_of : public rtree_peer {
 public:
  using point = bg::model::point<double, 3, bg::cs::cartesian>;
  using box = bg::model::box<point>;

  explicit rtree_peer_of(const kvnd::geo::vertex_list& vertices) {
    std::vector<point> points;
    points.reserve(vertices.size());
    for (const geo_point& v : vertices) {
      const sphere::unit_vector u = sphere::unit_of(v);
      points.emplace_back(u.x, u.y, u.z);
    }
    tree_ = std::make_unique<tree>(points.begin(), points.end());
  }

  bool any_nearer(const geo_point& at, double km) const override {
    if (!(km > 0)) return false;
    const sphere::unit_vector u = sphere::unit_of(at);
    const double angle = std::min(km / sphere::earth_radius_km, sphere::pi);
    const double chord = 2 * std::sin(angle / 2) * (1 + 1e-9) + 1e-12;
    const double cosine = std::cos(angle);
    const box around(point(u.x - chord, u.y - chord, u.z - chord), point(u.x + chord, u.y + chord, u.z + chord));
    auto nearer = [&](const point& v) {
      const double dot = u.x * bg::get<0>(v) + u.y * bg::get<1>(v) + u.z * bg::get<2>(v);
      if (dot > cosine + 1e-13) return true;
      if (dot < cosine - 1e-13) return false;
      return sphere::distance_km(u, {bg::get<0>(v), bg::get<1>(v), bg::get<2>(v)}) < km;
    };
    return tree_->qbegin(bgi::intersects(around) && bgi::satisfies(nearer)) != tree_->qend();
  }

 private:
  using tree = bgi::rtree<point, Parameters>;
  std::unique_ptr<tree> tree_;
};
// The node sizes that made the R-tree fastest on each resolution of those
// tried (4, 8, 16 and 32 elements): 8 at low, 32 at full resolution.
std::unique_ptr<rtree_peer> make_rtree(int resolution, const kvnd::geo::vertex_list& vertices) {
  if (resolution == 0) return std::make_unique<rtree_peer_of<bgi::rstar<8>>>(vertices);
  return std::make_unique<rtree_peer_of<bgi::rstar<32>>>(vertices);
}

// One resolution: the database, its vertices, the R-tree, the queries.
struct world {
  int resolution = 0;  // 0 low, 1 full
  std::string dir;
  shoreline_database db;
  kvnd::geo::vertex_list vertices;
  std::unique_ptr<rtree_peer> rtree;
  std::vector<query> queries;  // anywhere and near the coast, alternately
};

std::string full_dir = TARV_FULL_SHORELINE_DIR;

std::size_t anonymous_resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stoul(line.substr(8));
  }
  return 0;
}

std::vector<query> random_queries(const kvnd::geo::vertex_list& vertices, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1), limit(1, 130), away(0, 150);
  std::uniform_int_distribution<std::size_t> pick(0, vertices.size() - 1);
  auto millionths = [](double radians) { return static_cast<std::int32_t>(std::lround(radians * 180e6 / sphere::pi)); };
  std::vector<query> queries;
  while (queries.size() < query_count) {
    if (queries.size() % 2 == 0) {
      const double lat = std::asin(2 * unit(random) - 1);
      const double lon = (2 * unit(random) - 1) * sphere::pi;
      queries.push_back({{millionths(lon), millionths(lat)}, limit(random)});
      continue;
    }
    const geo_point v = vertices[pick(random)];
    const double d = away(random) / sphere::earth_radius_km, bearing = 2 * sphere::pi * unit(random);
    const double lat1 = sphere::radians(v.latitude), lon1 = sphere::radians(v.longitude);
    const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
    const double lon2 = std::remainder(lon1 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1),
                                                         std::cos(d) - std::sin(lat1) * std::sin(lat2)),
                                       2 * sphere::pi);
    queries.push_back({{millionths(lon2), millionths(lat2)}, limit(random)});
  }
  return queries;
}

world& resolution(int which) {
  static std::unique_ptr<world> worlds[2];
  if (!worlds[which]) {
    auto w = std::make_unique<world>();
    w->resolution = which;
    w->dir = which == 0 ? std::string(TARV_SHORELINE_DIR) : full_dir;
    if (w->dir.empty()) throw std::runtime_error("no full-resolution database: --full-db DIR");
    w->db.open(w->dir + "/shoreline.idx", w->dir + "/shoreline.dat");
    if (!w->db.loaded()) throw std::runtime_error("no shoreline database in " + w->dir);
    w->vertices = tarv::testing::shoreline_tile_walk::vertices(w->dir + "/shoreline.idx", w->dir + "/shoreline.dat");
    w->queries = random_queries(w->vertices, 20260104 + which);
    worlds[which] = std::move(w);
  }
  return *worlds[which];
}

const rtree_peer& rtree_of(world& w) {
  if (!w.rtree) w.rtree = make_rtree(w.resolution, w.vertices);
  return *w.rtree;
}

// Range 0: 0 low resolution, 1 full resolution. Each iteration one query
// of the 100,000, in turn.
void shoreline_index(benchmark::State& state) {
  world& w = resolution(static_cast<int>(state.range(0)));
  std::size_t i = 0, near = 0;
  for (auto _ : state) {
    const query& q = w.queries[i++ % w.queries.size()];
    near += w.db.proximity(q.at, q.km) == 2;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["near_share"] = static_cast<double>(near) / static_cast<double>(state.iterations());
}

void shoreline_rtree(benchmark::State& state) {
  world& w = resolution(static_cast<int>(state.range(0)));
  const rtree_peer& peer = rtree_of(w);
  std::size_t i = 0, near = 0;
  for (auto _ : state) {
    const query& q = w.queries[i++ % w.queries.size()];
    near += peer.any_nearer(q.at, q.km);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["near_share"] = static_cast<double>(near) / static_cast<double>(state.iterations());
}

// Sanity only: every vertex, every query (low resolution).
void shoreline_brute_force(benchmark::State& state) {
  world& w = resolution(0);
  std::size_t i = 0;
  for (auto _ : state) {
    const query& q = w.queries[i++ % w.queries.size()];
    benchmark::DoNotOptimize(shoreline_database::vertex_distance(w.vertices, q.at) < q.km);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The geography manager offers its items through the upload manager.
void with_an_upload_manager() {
  static kvnd::upload_manager& uploads = *new kvnd::upload_manager;
  (void)uploads;
}

void bounds_containing(benchmark::State& state) {
  with_an_upload_manager();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarv-bench-bounds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937 random(11);
  std::uniform_int_distribution<std::int32_t> centre_lon(-170 * deg, 170 * deg), centre_lat(-60 * deg, 60 * deg);
  kvnd::map_manager geo;
  for (std::uint32_t area = 1; area <= 200; ++area) {
    std::vector<kvnd::geo::bound_record> polygons;
    for (std::uint32_t p = 1; p <= 5; ++p) {
      const std::int32_t lon = centre_lon(random), lat = centre_lat(random);
      kvnd::geo::vertex_list ring;
      for (int v = 0; v < 200; ++v) {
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
  std::filesystem::remove_all(dir);
  std::uniform_int_distribution<std::int32_t> lon(-180 * deg, 180 * deg), lat(-70 * deg, 70 * deg);
  std::vector<geo_point> positions;
  for (int i = 0; i < 256; ++i) positions.push_back({lon(random), lat(random)});
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += geo.find_bounds_containing(positions[i++ % positions.size()], [](std::uint32_t) { return true; }).size();
  }
  state.counters["areas_found_per_query"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// The engine's search of a large configuration: AREAS areas of one bound of
// VERTICES vertices each, rings as tarv-bench-configuration makes them,
// every one holding the vessel.
void bounds_containing_large(benchmark::State& state) {
  const auto areas = static_cast<std::uint32_t>(state.range(0));
  const auto vertices = static_cast<int>(state.range(1));
  with_an_upload_manager();
  std::mt19937 random(20260104);
  kvnd::map_manager geo;
  for (std::uint32_t area = 1; area <= areas; ++area) {
    geo.set_bound_polygons(area,
                           {{1, "", kvnd::geo::polygon::from_vertices(tarv::bench::beam_ring(vertices, random)), {}}});
  }
  // Range 2: 0 a vessel sailing along 49.5 N at the demo's pace (600 m a
  // query), 1 the same with every cache flushed before each query (as on a
  // shared machine between ticks 100 ms apart), 2 a new random place each
  // query, caches flushed.
  std::uniform_int_distribution<std::int32_t> lon(-8 * deg, 5 * deg), lat(49 * deg, 51 * deg);
  std::vector<geo_point> positions;
  for (int i = 0; i < 256; ++i) {
    positions.push_back(state.range(2) == 2 ? geo_point{lon(random), lat(random)}
                                            : geo_point{-8 * deg + i * 8400, 49500000});
  }
  std::size_t i = 0, hits = 0;
  std::vector<char> flush(state.range(2) != 0 ? 64 << 20 : 0);
  for (auto _ : state) {
    if (!flush.empty()) {
      state.PauseTiming();
      for (std::size_t k = 0; k < flush.size(); k += 64) flush[k]++;
      state.ResumeTiming();
    }
    hits += geo.find_bounds_containing(positions[i++ % positions.size()], [](std::uint32_t) { return true; }).size();
  }
  state.counters["areas_found_per_query"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

BENCHMARK(shoreline_index)->Arg(0)->Arg(1);
BENCHMARK(bounds_containing_large)->Args({1000, 1000, 0})->Args({1000, 1000, 1})->Args({1000, 1000, 2});
BENCHMARK(shoreline_rtree)->Arg(0)->Arg(1);
BENCHMARK(shoreline_brute_force);
BENCHMARK(bounds_containing);

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
  return values[std::min(at, values.size() - 1)];
}

// The --check report of one resolution, as a JSON object.
std::string check(int which) {
  world& w = resolution(which);
  // The database alone: its tree, apart from what the benchmark holds.
  shoreline_database alone;
  const std::size_t alone_before_kb = anonymous_resident_kb();
  alone.open(w.dir + "/shoreline.idx", w.dir + "/shoreline.dat");
  const std::size_t alone_kb = anonymous_resident_kb() - alone_before_kb;

  tarv::testing::shoreline_tile_walk reference(w.dir + "/shoreline.idx", w.dir + "/shoreline.dat");
  const rtree_peer& peer = rtree_of(w);
  std::size_t index_differs = 0, rtree_differs = 0, near = 0, brute_checked = 0, brute_differs = 0;
  std::vector<double> anywhere_us, coastal_us;
  for (std::size_t i = 0; i < w.queries.size(); ++i) {
    const query& q = w.queries[i];
    const auto began = std::chrono::steady_clock::now();
    const unsigned ours = alone.proximity(q.at, q.km);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count();
    (i % 2 == 0 ? anywhere_us : coastal_us).push_back(us);
    const unsigned expected = reference.proximity(q.at, q.km);
    near += expected == 2;
    index_differs += ours != expected;
    rtree_differs += (peer.any_nearer(q.at, q.km) ? 2u : 0u) != expected;
    // A scan of every vertex for a sample (each takes milliseconds at full
    // resolution).
    if (i % (which == 0 ? 50 : 5000) == 0) {
      ++brute_checked;
      brute_differs += (shoreline_database::vertex_distance(w.vertices, q.at) < q.km ? 2u : 0u) != expected;
    }
  }
  std::vector<double> all = anywhere_us;
  all.insert(all.end(), coastal_us.begin(), coastal_us.end());
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\"resolution\": \"%s\", \"dir\": \"%s\", \"vertices\": %zu, \"queries\": %zu, \"near\": %zu, "
                "\"index_differs\": %zu, \"rtree_differs\": %zu, \"brute_force_checked\": %zu, "
                "\"brute_force_differs\": %zu, \"index_bytes\": %zu, \"anonymous_kb\": %zu, "
                "\"p50_us\": %.2f, \"p90_us\": %.2f, \"p99_us\": %.2f, \"max_us\": %.1f, "
                "\"p99_anywhere_us\": %.2f, \"p99_coastal_us\": %.2f}",
                which == 0 ? "low" : "full", w.dir.c_str(), alone.vertices(), w.queries.size(), near, index_differs,
                rtree_differs, brute_checked, brute_differs, alone.index_bytes(), alone_kb, percentile(all, 0.5),
                percentile(all, 0.9), percentile(all, 0.99), *std::max_element(all.begin(), all.end()),
                percentile(anywhere_us, 0.99), percentile(coastal_us, 0.99));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  bool checking = false;
  // Large blocks always mapped anew and returned when freed, so that the
  // growth of anonymous resident memory over an open is what it keeps.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full-db") == 0 && i + 1 < argc) {
      full_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--check") == 0) {
      checking = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  try {
    if (checking) {
      std::printf("{\"low\": %s", check(0).c_str());
      if (!full_dir.empty()) std::printf(", \"full\": %s", check(1).c_str());
      std::printf("}\n");
      return 0;
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "geo_bench: %s\n", failure.what());
    return 1;
  }
  int args = static_cast<int>(rest.size());
  benchmark::Initialize(&args, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
