// The upload of a 200-area configuration:
//  - pack_200_areas: the package "lzma" made from the document (liblzma,
//    level-5 properties, 16 MiB dictionary); package_bytes is its size,
//    content_bytes what it decodes to;
//  - xz_lzma_5: `xz --format=lzma -5` on that same content, in the same run
//    (the process included); package_bytes is its output's size;
//  - tarvcfg_upload/tcp and /ferrycast2: the whole `tarvcfg upload DOC` run
//    against the unit (tarvd in its sandbox, over its link), over the TCP
//    stream service and through the file transfer at 100 Mbit/s (the
//    unit's applying of each package is left out of the time, and shown as
//    unit_apply_ms: from the end of tarvcfg until the unit answers again).
// The unit needs a private namespace:
//   tests/tools/isolated build/default/bench/tarvcfg_upload_bench

#include <benchmark/benchmark.h>
#include <cmath>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/mcmd/catalogue.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/modem_config_text.h"
#include "editor/exchange/service_area_table.h"
#include "editor/transfer/configuration_transfer.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace tarv::testing;

constexpr int areas = 200;

// A beam's coverage: a ring of 48 points around its centre.
kvnd::geo::vertex_list coverage(double longitude, double latitude, double radius) {
  kvnd::geo::vertex_list ring;
  for (int i = 0; i < 48; ++i) {
    const double angle = i * 2 * M_PI / 48;
    ring.push_back({static_cast<std::int32_t>((longitude + radius * std::cos(angle)) * 1e6),
                    static_cast<std::int32_t>((latitude + radius * std::sin(angle)) * 1e6)});
  }
  return ring;
}

// 200 service areas, each with the three modem models' settings, a converter
// profile and its service bounds; ten coordinated areas.
struct configuration_file {
  private_tmpdir tmp;
  std::string path = tmp.dir().file("fleet.tarv-config");

  configuration_file() {
    editor::tarv_document document;
    document.create_new();
    std::ostringstream table;
    table << "#sam2\n";
    for (int id = 1; id <= areas; ++id) {
      table << id << ",0," << 10950000 + id * 1000 << ",36000," << (id * 1700000 % 360000000) - 180000000 << ",0,"
            << 1 + id % 2 << ",\"Beam " << id << " of the fleet plan\",\"ACU=" << id % 3 << "\"," << id % 4 << "\n";
    }
    std::istringstream in(table.str());
    editor::read_service_area_table(document, in);
    for (int id = 1; id <= areas; ++id) {
      std::ostringstream modem;
      modem << "#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n";
      for (int type = 0; type < 3; ++type) {
        modem << "#ModemType:" << type << "\nSERVICE_AREA_ID=" << id << "\nRX_FREQ=" << 1450000000 + id * 125000
              << "\nTX_FREQ=" << 1550000000 + id * 125000 << "\nRX_SYMBOL_RATE=" << 2000000 + type * 500000
              << "\nTX_BIT_RATE=" << 512000 << "\nTX_POWER=-150\nMODULATION=QPSK\nFEC=3/4\n";
      }
      std::istringstream modem_in(modem.str());
      editor::read_modem_config_text(document, id, modem_in);
      kvnd::geo::bound_record bound;
      bound.id = static_cast<std::uint32_t>(id);
      bound.name = "coverage " + std::to_string(id);
      bound.vertices = coverage(-170 + id * 1.7, -60 + (id % 12) * 10, 8);
      bound.switching = {{64000, {1, 2, 3, 4}}, {128000, {1, 2, 4, 4}}};
      document.put_service_bounds(id, editor::encode_service_bounds({bound}));
    }
    std::vector<kvnd::geo::coordinated_area_record> coordinated;
    for (int i = 0; i < 10; ++i) {
      kvnd::geo::coordinated_area_record area;
      area.id = static_cast<std::uint32_t>(i);
      area.vertices = coverage(-10 + i * 2, 50, 0.5);
      coordinated.push_back(area);
    }
    document.put_coordinated_areas(editor::encode_coordinated_areas(coordinated));
    document.save(path);
  }
};

const configuration_file& the_file() {
  static configuration_file file;
  return file;
}

bytes package() {
  editor::tarv_document document;
  document.open_file(the_file().path, {});
  editor::no_progress progress;
  return editor::make_configuration_package(document, progress);
}

std::string decoded(const bytes& compressed) {
  scratch_dir dir;
  const std::string path = dir.write("lzma", std::string(compressed.begin(), compressed.end()));
  return run_program({"xz", "--format=lzma", "--decompress", "--stdout", path}).output;
}

void pack_200_areas(benchmark::State& state) {
  editor::tarv_document document;
  document.open_file(the_file().path, {});
  editor::no_progress progress;
  bytes made;
  for (auto _ : state) made = editor::make_configuration_package(document, progress);
  state.counters["package_bytes"] = static_cast<double>(made.size());
  state.counters["content_bytes"] = static_cast<double>(decoded(made).size());
}

void xz_lzma_5(benchmark::State& state) {
  scratch_dir dir;
  const std::string content = dir.write("content", decoded(package()));
  std::string made;
  for (auto _ : state) made = run_program({"xz", "--format=lzma", "-5", "--stdout", content}).output;
  state.counters["package_bytes"] = static_cast<double>(made.size());
}

void tarvcfg_upload(benchmark::State& state) {
  static unit u;
  std::vector<std::string> command = {TARVCFG_PATH, "upload", the_file().path, "--address", u.address().to_string()};
  if (state.range(0) == 0) {
    command.push_back("--tcp");
  } else {
    command.insert(command.end(), {"--wan-rate", std::to_string(state.range(0))});
  }
  const std::string last = u.state().file("db/service-bounds-" + std::to_string(areas));
  double applying = 0;
  for (auto _ : state) {
    const auto started = std::filesystem::file_time_type::clock::now();
    if (run_program(command).status != 0) {
      state.SkipWithError("tarvcfg failed");
      break;
    }
    // The unit applies the package after the upload, on the main queue that
    // also answers commands: the next upload waits until it is done.
    state.PauseTiming();
    const auto sent = std::chrono::steady_clock::now();
    eventually([&] { return std::filesystem::exists(last) && std::filesystem::last_write_time(last) >= started; },
               std::chrono::seconds(60));
    u.call(code::version_level, {}, std::chrono::seconds(30));
    applying += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    state.ResumeTiming();
  }
  state.counters["unit_apply_ms"] = applying / static_cast<double>(state.iterations());
  state.counters["package_bytes"] = static_cast<double>(package().size());
}

void tarvcfg_version(benchmark::State& state) {
  static unit u;
  for (auto _ : state) run_program({TARVCFG_PATH, "version", "--address", u.address().to_string()});
}

BENCHMARK(tarvcfg_version)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(pack_200_areas)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(xz_lzma_5)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(tarvcfg_upload)
    ->ArgName("kbits")
    ->Arg(0)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
