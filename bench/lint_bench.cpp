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

#include "bench/beam_ring.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/modem_config_text.h"
#include "editor/exchange/service_area_table.h"
#include "editor/lint/ring_crossing.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/run_program.h"

namespace {

using namespace tarv::testing;
namespace bg = boost::geometry;

struct document_file {
  private_tmpdir tmp;
  std::string path;

  document_file(int areas, int vertices) : path(tmp.dir().file("large.tarv-config")) {
    std::mt19937 random(20260104);
    editor::tarv_document document;
    document.create_new();
    std::ostringstream table;
    table << "#sam2\n";
    for (int id = 1; id <= areas; ++id)
      table << id << ",0,1450000000,2000000,-30000000,0,1,\"Beam " << id << "\",\"\",2\n";
    std::istringstream in(table.str());
    editor::read_service_area_table(document, in);
    for (int id = 1; id <= areas; ++id) {
      // A page the modem rule passes: its own multicast groups, transmit
      // 300 MHz above receive.
      std::istringstream modem(
          "#ModemType:1\nSTDMA_MCAST_IP#0 = 239.1.0.1\nMCAST_SKM_MGMT_IP_ADDR#0 = 239.2.0.1\n"
          "SKHS_TX_FREQ#0 = 1450000000\nSKHS_RX_FREQ#0 = 1150000000\n");
      editor::read_modem_config_text(document, id, modem);
      kvnd::geo::bound_record bound;
      bound.id = 1;
      bound.name = "coverage " + std::to_string(id);
      bound.vertices = tarv::bench::beam_ring(vertices, random, vertices > 10000);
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
    return tarv::bench::beam_ring(100000, random, true);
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
