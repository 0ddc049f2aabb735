// The configuration check before an upload (tarvcfg lint, a process per
// run, as the operator and the editor run it) on two documents: 1000
// service areas, each with a bound of 1000 vertices (rings around the demo's
// waters, as tarv-bench-configuration makes them) and a modem
// configuration; and one area whose bound has 100,000 vertices. Beside it,
// the self-crossing test alone on that 100,000-vertex ring against
// Boost.Geometry's validity test of the same polygon (which includes it).
//   build/default/bench/lint_bench

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "document/geo_records.h"
#include "document/tarv_document.h"
#include "exchange/modem_config_text.h"
#include "exchange/service_area_table.h"
#include "lint/ring_crossing.h"
#include "support/private_tmpdir.h"
#include "support/run_program.h"

namespace {

using namespace tarv::testing;
namespace bg = boost::geometry;

constexpr std::int32_t deg = 1000000;
constexpr double pi = 3.141592653589793;

// A ring of the given vertices around 0 E 50 N, 12 degrees by 8, its radius
// wobbling as a beam's contour does and each vertex a little off it.
kvnd::geo::vertex_list ring(int vertices, std::mt19937& random) {
  std::uniform_real_distribution<double> jag(-0.005, 0.005), phase(0, 2 * pi);
  const double wobble = phase(random);
  kvnd::geo::vertex_list v;
  for (int i = 0; i < vertices; ++i) {
    const double angle = 2 * pi * i / vertices;
    const double r = 1 + 0.06 * std::sin(5 * angle + wobble) + (vertices > 10000 ? 0 : jag(random));
    v.push_back({static_cast<std::int32_t>(12 * deg * r * std::cos(angle)),
                 static_cast<std::int32_t>(50 * deg + 8 * deg * r * std::sin(angle))});
  }
  return v;
}

struct document_file {
  private_tmpdir tmp;
  std::string path;

  document_file(int areas, int vertices) : path(tmp.dir().file("large.tarv-config")) {
    std::mt19937 random(20260104);
    editor::tarv_document document;
    document.create_new();
    std::ostringstream table;
    table << "#sam2\n";
    for (int id = 1; id <= areas; ++id) table << id << ",0,1450000000,2000000,-30000000,0,1,\"Beam " << id << "\",\"\",2\n";
    std::istringstream in(table.str());
    editor::read_service_area_table(document, in);
    for (int id = 1; id <= areas; ++id) {
      std::istringstream modem("#ModemType:1\nRX_FREQ#0=1450000000\n");
      editor::read_modem_config_text(document, id, modem);
      kvnd::geo::bound_record bound;
      bound.id = 1;
      bound.name = "coverage " + std::to_string(id);
      bound.vertices = ring(vertices, random);
      document.put_service_bounds(id, editor::encode_service_bounds({bound}));
    }
    document.save(path);
  }
};

const document_file& document_of(std::int64_t which) {
  static const document_file thousand(1000, 1000), large_ring(1, 100000);
  return which == 0 ? thousand : large_ring;
}

// Range 0: 0 the 1000 x 1000 document, 1 the 100,000-vertex bound.
void tarvcfg_lint(benchmark::State& state) {
  const document_file& doc = document_of(state.range(0));
  for (auto _ : state) {
    const program_result run = run_program({TARVCFG_PATH, "lint", doc.path});
    if (run.status != 0 || !run.output.empty()) {
      state.SkipWithError(("tarvcfg lint found something: " + run.output).c_str());
      break;
    }
  }
}

const kvnd::geo::vertex_list& large_ring() {
  static const kvnd::geo::vertex_list r = [] {
    std::mt19937 random(1);
    return ring(100000, random);
  }();
  return r;
}

void self_crossing_100k(benchmark::State& state) {
  for (auto _ : state) {
    if (editor::lint::first_crossing(large_ring())) state.SkipWithError("the ring crosses itself");
  }
}

void boost_is_valid_100k(benchmark::State& state) {
  using point = bg::model::d2::point_xy<double>;
  bg::model::polygon<point, false> polygon;  // counter-clockwise, as the ring runs
  for (const auto& v : large_ring()) polygon.outer().emplace_back(v.longitude, v.latitude);
  polygon.outer().push_back(polygon.outer().front());
  for (auto _ : state) {
    if (!bg::is_valid(polygon)) state.SkipWithError("not valid");
  }
}

BENCHMARK(tarvcfg_lint)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(self_crossing_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(boost_is_valid_100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
