// The look-ahead as the unit answers it, on the demo configuration (the demo
// service database, the build's shoreline database, the packaged limits:
// 10 km of shoreline, resume after 30 s and 1 km, a minimum elevation of 5
// degrees, an hour ahead): the course estimate from two minutes of
// positions and the vessel sailed forward through the engine's rules, at
// three places of the demo's way at 12 knots and at the demo's 12,000. The
// unit works it out at most once a tick; its budget is 1 ms of a 100 ms
// tick.
//   build/default/bench/ahead_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/param/parameter_set.h"
#include "daemon/handoff/look_ahead.h"
#include "daemon/upload/upload_manager.h"

namespace {

namespace ahead = kvnd::ahead;

// The demo's unit: its geography and service areas, loaded once.
struct demo_unit {
  demo_unit() {
    dir = std::filesystem::temp_directory_path() / ("tarv-ahead-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = std::string(TARV_DEMO_DATABASE) + " " + dir.string();
    if (std::system(command.c_str()) != 0) std::abort();
    kvnd::parameter_set params;
    params.set("SHORELINE-MAP-DATA", 0, TARV_SHORELINE_DIR "/shoreline.dat");
    params.set("SHORELINE-MAP-INDEX", 0, TARV_SHORELINE_DIR "/shoreline.idx");
    params.set("COORDINATED-AREA-MAP", 0, (dir / "coordinated-areas").string());
    map.load({params, true});
    kvnd::load_service_area_file((dir / "service-areas").string(), areas);
    for (const auto& [id, area] : areas) {
      map.load_bound_file(id, (dir / ("service-bounds-" + std::to_string(id))).string());
    }
  }
  ~demo_unit() { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  kvnd::upload_manager uploads;  // takes the geography's transfer item
  kvnd::map_manager map;
  kvnd::service_area_table areas;
};

demo_unit& unit() {
  static demo_unit u;
  return u;
}

// Two minutes of positions, one a second, of a vessel at knots on course
// from (latitude, longitude) at the newest.
std::deque<ahead::fix> positions(double latitude, double longitude, double course, double knots) {
  std::deque<ahead::fix> fixes;
  const double rad = 3.141592653589793 / 180;
  const double km_per_s = knots * 1.852 / 3600;
  for (int s = -120; s <= 0; ++s) {
    const double d = km_per_s * s / 6371.0088;
    const double lat = latitude + d * std::cos(course * rad) / rad;
    const double lon = longitude + d * std::sin(course * rad) / std::cos(latitude * rad) / rad;
    fixes.push_back(
        {1000LL * (s + 120),
         {static_cast<std::int32_t>(std::lround(lon * 1e6)), static_cast<std::int32_t>(std::lround(lat * 1e6))},
         static_cast<std::int32_t>(std::lround(course * 1e6))});
  }
  return fixes;
}

void look_ahead(benchmark::State& state, double latitude, double longitude, double course, double knots,
                std::uint32_t area, std::uint32_t bound) {
  demo_unit& u = unit();
  const std::deque<ahead::fix> fixes = positions(latitude, longitude, course, knots);
  const ahead::sail_rules rules{10, {30000, 1}, 5, 3600};
  const ahead::chart sea{u.map, u.areas, [](std::uint32_t) { return true; }};
  std::size_t events = 0;
  double looked = 0;
  for (auto _ : state) {
    const ahead::course_estimate course_now = ahead::estimate_course(fixes);
    const ahead::forecast f = ahead::sail_ahead(course_now, {area, bound}, rules, sea);
    events = f.events.size();
    looked = f.looked_s;
    benchmark::DoNotOptimize(f);
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["looked_min"] = looked / 60;
}

// South of the Lizard, the bound transition at 5 W ahead.
void BM_look_ahead_western_channel(benchmark::State& state) { look_ahead(state, 49.72, -5.25, 81, 12, 1, 1); }
// South of Portland: the handoff at 2 W and coordinated area 7 ahead.
void BM_look_ahead_mid_channel(benchmark::State& state) { look_ahead(state, 50.08, -2.25, 81, 12, 1, 2); }
// Off the Hook of Holland: the shore ahead.
void BM_look_ahead_off_the_hook(benchmark::State& state) { look_ahead(state, 51.92, 3.72, 66, 12, 2, 1); }
// The demo's own speed up the Channel: 400 steps of 2 km.
void BM_look_ahead_demo_speed(benchmark::State& state) { look_ahead(state, 50.0, -3.5, 81, 12000, 1, 2); }

BENCHMARK(BM_look_ahead_western_channel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_look_ahead_mid_channel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_look_ahead_off_the_hook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_look_ahead_demo_speed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
