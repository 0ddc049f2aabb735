// The unit's world shoreline database (GSHHG at full resolution, densified
// by tarv-shoreline-build) against the coastline it was built from: first
// how far the database's answer can be from the truth (error percentiles of
// the nearest-vertex distance, and wrong answers of the transmit decision at
// 12, 25, 70 and 125 km with and without the segment margin), then what a
// query costs (Google Benchmark, and the spread of single cold queries).
//
// The truth is this program's own: the great-circle distance from a
// position to the nearest arc of GSHHG's full-resolution shorelines as gmt
// coast gives them, found through a grid of one-degree cells.
//
//   build/default/bench/shoreline_full_bench [--positions N] [--db DIR] [benchmark options]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/param/parameter_set.h"
#include "daemon/geo/map_manager.h"
#include "daemon/geo/shoreline_database.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/great_circle_arcs.h"
#include "tools/shoreline/coastline_source.h"

namespace {

using kvnd::geo::geo_point;

using namespace tarv::testing::sphere;

constexpr double thresholds_km[] = {12, 25, 70, 125};

// The source coastline's arcs in one-degree cells (an arc in every cell its
// ends' box touches; the source's arcs are short, its pieces cut at
// one-degree bins).
class coast_grid {
 public:
  void add(const kvnd::geo::vertex_list& piece) {
    for (std::size_t i = 1; i < piece.size(); ++i) {
      const auto index = static_cast<std::uint32_t>(arcs_.size());
      arcs_.push_back({piece[i - 1], piece[i]});
      const int c0 = column(std::min(piece[i - 1].longitude, piece[i].longitude));
      const int c1 = column(std::max(piece[i - 1].longitude, piece[i].longitude));
      const int r0 = row(std::min(piece[i - 1].latitude, piece[i].latitude));
      const int r1 = row(std::max(piece[i - 1].latitude, piece[i].latitude));
      if (c1 - c0 > 180) {
        throw std::runtime_error("an arc across the antimeridian");
      }
      for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) cells_[cell(c, r)].push_back(index);
      }
    }
    for (const geo_point& p : piece) vertices_.push_back(p);
  }

  // The true distance, for a position within reach_km of the coast.
  double distance_km(const geo_point& p, double reach_km) const {
    const vec u = unit_of(p);
    const double dlat = reach_km / radius_km * 180 / pi;
    const double lat = p.latitude / 1e6;
    const double cos_edge = std::cos(std::min(89.9, std::abs(lat) + dlat) * pi / 180);
    const double dlon = std::min(180.0, dlat / cos_edge);
    const int r0 = std::max(0, row(static_cast<std::int32_t>((lat - dlat) * 1e6)));
    const int r1 = std::min(179, row(static_cast<std::int32_t>(std::min(89.999, lat + dlat) * 1e6)));
    const int span = static_cast<int>(std::ceil(dlon)) + 1;
    const int c = column(p.longitude);
    double best = 1e100;
    for (int r = r0; r <= r1; ++r) {
      for (int k = -span; k <= span && k < 360 - span; ++k) {
        for (std::uint32_t index : cells_[cell(((c + k) % 360 + 360) % 360, r)]) {
          best = std::min(best, arc_km(u, arc_between(arcs_[index].a, arcs_[index].b)));
        }
      }
    }
    return best;
  }

  const std::vector<geo_point>& vertices() const { return vertices_; }
  std::size_t arcs() const { return arcs_.size(); }

 private:
  struct arc {
    geo_point a, b;
  };
  static int column(std::int32_t lon) { return std::clamp(static_cast<int>((lon + 180000000LL) / 1000000), 0, 359); }
  static int row(std::int32_t lat) { return std::clamp(static_cast<int>((lat + 90000000LL) / 1000000), 0, 179); }
  static std::size_t cell(int c, int r) { return static_cast<std::size_t>(r * 360 + c); }

  std::vector<arc> arcs_;
  std::vector<geo_point> vertices_;
  std::vector<std::vector<std::uint32_t>> cells_ = std::vector<std::vector<std::uint32_t>>(360 * 180);
};

// The database's own nearest-vertex distance, found by bisection on its
// answer: proximity(p, d) is 2 exactly when a vertex lies nearer than d.
double database_km(kvnd::geo::shoreline_database& db, const geo_point& p, double above) {
  double low = 0, high = above;
  while (db.proximity(p, high) != 2) high *= 2;
  while (high - low > 1e-7) {
    const double mid = (low + high) / 2;
    (db.proximity(p, mid) == 2 ? high : low) = mid;
  }
  return high;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
  return values[std::min(at, values.size() - 1)];
}

struct position_set {
  const char* name;
  std::vector<geo_point> points;
};

std::string database_dir = TARV_UNIT_SHORELINE_DIR;
coast_grid* coast = nullptr;
std::vector<position_set> sets;

kvnd::map_manager& unit_geography() {
  static kvnd::upload_manager& uploads = *new kvnd::upload_manager;  // takes the transfer items
  static kvnd::map_manager& geo = []() -> kvnd::map_manager& {
    (void)uploads;
    auto* m = new kvnd::map_manager;
    kvnd::parameter_set params;
    params.set("SHORELINE-MAP-DATA", 0, database_dir + "/shoreline.dat");
    params.set("SHORELINE-MAP-INDEX", 0, database_dir + "/shoreline.idx");
    params.set("COORDINATED-AREA-MAP", 0, database_dir + "/none");
    m->load({params, true});
    if (!m->shoreline().loaded()) throw std::runtime_error("no shoreline database in " + database_dir);
    return *m;
  }();
  return geo;
}

// Positions up to 150 km from random vertices of the coast (so mostly where
// coast is dense: fjords, archipelagos), and a share near 180 degrees.
std::vector<geo_point> near_the_coast(std::size_t count, unsigned seed, std::int32_t west = -180000000,
                                      std::int32_t east = 180000000, std::int32_t south = -90000000,
                                      std::int32_t north = 90000000) {
  std::vector<geo_point> candidates;
  for (const geo_point& v : coast->vertices()) {
    if (v.longitude >= west && v.longitude <= east && v.latitude >= south && v.latitude <= north) {
      candidates.push_back(v);
    }
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
  std::uniform_real_distribution<double> bearing(0, 2 * pi), km(0, 150);
  std::vector<geo_point> out;
  while (out.size() < count) {
    const geo_point v = candidates[pick(random)];
    const double d = km(random) / radius_km, b = bearing(random);
    const double lat1 = v.latitude * pi / 180e6, lon1 = v.longitude * pi / 180e6;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(b));
    double lon2 =
        lon1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
    lon2 = std::remainder(lon2, 2 * pi);
    if (std::abs(lat2) > 89.5 * pi / 180) continue;
    out.push_back({static_cast<std::int32_t>(std::lround(lon2 * 180e6 / pi)),
                   static_cast<std::int32_t>(std::lround(lat2 * 180e6 / pi))});
  }
  return out;
}

void accuracy_report(std::size_t count) {
  kvnd::map_manager& geo = unit_geography();
  kvnd::geo::shoreline_database& db = geo.shoreline();
  std::vector<geo_point> positions = near_the_coast(count - count / 10, 1);
  const std::vector<geo_point> antimeridian = near_the_coast(count / 10, 2, 175000000, 180000000, -60000000, 60000000);
  positions.insert(positions.end(), antimeridian.begin(), antimeridian.end());

  std::vector<double> errors;
  int wrong_far[4] = {}, wrong_far_without_margin[4] = {}, within[4] = {};
  const double margin = geo.shoreline_margin_km();
  for (const geo_point& p : positions) {
    const double truth = coast->distance_km(p, 160);
    const double answer = database_km(db, p, truth + 1);
    errors.push_back(answer - truth);
    for (int t = 0; t < 4; ++t) {
      if (truth >= thresholds_km[t]) continue;
      ++within[t];
      wrong_far[t] += geo.check_position(p, thresholds_km[t]).result != kvnd::geo::near_shoreline;
      wrong_far_without_margin[t] += db.proximity(p, thresholds_km[t]) != 2;
    }
  }
  const auto& record = db.segment_record();
  std::printf("shoreline database %s: %s\n", database_dir.c_str(),
              record ? (record->source + ", longest segment " + std::to_string(record->max_segment_km) + " km").c_str()
                     : "no segment record");
  std::printf(
      "truth: %zu arcs of GSHHG full resolution (gmt coast -Df); %zu positions within 150 km of a vertex, "
      "%zu of them near 180 degrees\n",
      coast->arcs(), positions.size(), antimeridian.size());
  std::printf("error of the database's nearest-vertex distance over the truth, km:\n");
  std::printf("  p50 %.4f  p90 %.4f  p99 %.4f  p99.9 %.4f  max %.4f  min %.4f\n", percentile(errors, 0.5),
              percentile(errors, 0.9), percentile(errors, 0.99), percentile(errors, 0.999),
              *std::max_element(errors.begin(), errors.end()), *std::min_element(errors.begin(), errors.end()));
  std::printf("wrong \"far\" of the transmit decision (limit + %.3f km margin) / without the margin / within:\n",
              margin);
  for (int t = 0; t < 4; ++t) {
    std::printf("  %3.0f km: %d / %d / %d\n", thresholds_km[t], wrong_far[t], wrong_far_without_margin[t], within[t]);
  }

  // Single queries as the tick makes them (12 km, margin added): at a new
  // position, and again at the same one (its tiles cached, as tick after
  // tick at sea); their spread, which the mean of a benchmark hides.
  std::vector<double> cold, warm;
  for (const geo_point& p : positions) {
    for (auto* times : {&cold, &warm}) {
      const auto began = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(geo.check_position(p, 12));
      times->push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count());
    }
  }
  for (const auto& [name, times] : {std::pair{"at a new position", &cold}, {"again at the same position", &warm}}) {
    std::printf("one query %s (12 km), us: p50 %.1f  p90 %.1f  p99 %.1f  max %.1f\n", name, percentile(*times, 0.5),
                percentile(*times, 0.9), percentile(*times, 0.99), *std::max_element(times->begin(), times->end()));
  }
  std::printf("\n");
  std::fflush(stdout);
}

// A new position every query (tiles mostly not cached), or a query at the
// position the previous, untimed one asked about (its tiles cached, as tick
// after tick at sea).
void shoreline_query(benchmark::State& state) {
  const position_set& set = sets[static_cast<std::size_t>(state.range(0))];
  const double km = static_cast<double>(state.range(1));
  const bool warm = state.range(2) != 0;
  kvnd::map_manager& geo = unit_geography();
  const auto before = geo.shoreline().tiles_read();
  std::size_t i = 0;
  for (auto _ : state) {
    const geo_point& p = set.points[i++ % set.points.size()];
    if (warm) {
      state.PauseTiming();
      benchmark::DoNotOptimize(geo.check_position(p, km));
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(geo.check_position(p, km));
  }
  state.SetLabel(std::string(set.name) + (warm ? ", warm" : ", cold"));
  state.counters["tiles_read_per_query"] =
      static_cast<double>(geo.shoreline().tiles_read() - before) / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 5000;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--positions") == 0 && i + 1 < argc) {
      count = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc) {
      database_dir = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  try {
    coast = new coast_grid;
    tarv::shoreline::read_gshhg('f', [](kvnd::geo::vertex_list&& piece) { coast->add(piece); });
    accuracy_report(std::max<std::size_t>(count, 10));
    sets = {{"coasts of the world", near_the_coast(1024, 3)},
            {"English Channel", near_the_coast(1024, 4, -6000000, 2000000, 48500000, 51000000)},
            {"Chile's fjords", near_the_coast(1024, 5, -76000000, -72000000, -56000000, -42000000)},
            {"West Norway", near_the_coast(1024, 6, 4000000, 8000000, 58000000, 63000000)}};
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "shoreline_full_bench: %s\n", failure.what());
    return 1;
  }
  for (std::int64_t set = 0; set < static_cast<std::int64_t>(sets.size()); ++set) {
    for (std::int64_t warm : {0, 1}) {
      benchmark::RegisterBenchmark("shoreline_query", shoreline_query)
          ->Args({set, 12, warm})
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("shoreline_query", shoreline_query)->Args({0, 125, 0})->Unit(benchmark::kMicrosecond);
  int args = static_cast<int>(rest.size());
  benchmark::Initialize(&args, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
