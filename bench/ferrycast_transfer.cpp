// Version-2 transfers of a 1 MiB file between the daemon's client and the
// modem simulator (a separate process on a network of its own), at requested
// rates of 1, 10 and 100 Mbit/s:
//  - put: the client paces; get: the simulator paces at the rate the client
//    asks for (the get request carries kbit/s);
//  - goodput_fraction: file bits per second over the requested rate (at
//    best 8192 / 8576 = 0.955, since every 1024-byte packet is paced as
//    1024 + 48 bytes); wire_fraction counts the paced overhead too;
//  - the *_lossy runs drop 10% of the data packets in the simulator and
//    report their time as a multiple of a lossless transfer run just before.
// The simulator binds its fixed ports, so run it in a private namespace:
//   tests/tools/isolated build/default/bench/ferrycast_transfer_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "daemon/ferrycast/transfer.h"
#include "tests/support/modem_sim.h"
#include "tests/support/scratch_dir.h"

namespace {

using clock_type = std::chrono::steady_clock;
namespace fc = kvnd::ferrycast;

constexpr std::size_t file_size = 1 << 20;
constexpr double paced_bits_per_packet = 1024 * 8 + 384;

struct bed {
  bed() : sim({"--model", "MDX50", "--store", store.path().string()}) {
    std::mt19937 generator(1);
    for (auto& b : data) b = static_cast<std::uint8_t>(generator());
    std::ofstream(store.file("bench-file"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  tarv::testing::scratch_dir store;
  tarv::testing::modem_sim sim;
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(file_size);
  std::vector<std::uint8_t> back = std::vector<std::uint8_t>(file_size);
};

bed& the_bed() {
  static bed b;
  return b;
}

// One transfer at mbits Mbit/s; returns its duration in seconds.
double transfer_once(bool put, std::int64_t mbits) {
  bed& b = the_bed();
  fc::client_settings settings;
  // The client paces its puts in bit/s; a get asks the simulator in kbit/s.
  settings.v2.rate = static_cast<std::uint32_t>(put ? mbits * 1'000'000 : mbits * 1000);
  const auto start = clock_type::now();
  if (put) {
    fc::put_file(1, tarv::testing::modem_sim::address, "bench-upload", b.data, settings);
  } else {
    fc::get_file(1, tarv::testing::modem_sim::address, "bench-file", b.back, settings);
  }
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

void report_pacing(benchmark::State& state, double seconds, std::int64_t mbits) {
  const double rate = static_cast<double>(mbits) * 1e6;
  const double packets = static_cast<double>(file_size) / 1024 * static_cast<double>(state.iterations());
  state.counters["goodput_fraction"] =
      static_cast<double>(file_size * 8) * static_cast<double>(state.iterations()) / seconds / rate;
  state.counters["wire_fraction"] = packets * paced_bits_per_packet / seconds / rate;
}

void paced(benchmark::State& state, bool put) {
  the_bed().sim.set("loss", "0");
  double total = 0;
  for (auto _ : state) {
    const double seconds = transfer_once(put, state.range(0));
    state.SetIterationTime(seconds);
    total += seconds;
  }
  report_pacing(state, total, state.range(0));
}

void lossy(benchmark::State& state, bool put) {
  double lossless = 0;
  double lost = 0;
  for (auto _ : state) {
    the_bed().sim.set("loss", "0");
    lossless += transfer_once(put, state.range(0));
    the_bed().sim.set("loss", "10");
    const double seconds = transfer_once(put, state.range(0));
    state.SetIterationTime(seconds);
    lost += seconds;
  }
  the_bed().sim.set("loss", "0");
  state.counters["multiple_of_lossless"] = lost / lossless;
}

void v2_put(benchmark::State& state) { paced(state, true); }
void v2_get(benchmark::State& state) { paced(state, false); }
void v2_put_lossy(benchmark::State& state) { lossy(state, true); }
void v2_get_lossy(benchmark::State& state) { lossy(state, false); }

// A 1 Mbit/s transfer takes about 9 s: run it once.
void slow_rate(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
void fast_rates(benchmark::internal::Benchmark* b) {
  b->Arg(10)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(v2_put)->Apply(slow_rate);
BENCHMARK(v2_put)->Apply(fast_rates);
BENCHMARK(v2_get)->Apply(slow_rate);
BENCHMARK(v2_get)->Apply(fast_rates);
BENCHMARK(v2_put_lossy)->Apply(slow_rate);
BENCHMARK(v2_put_lossy)->Apply(fast_rates);
BENCHMARK(v2_get_lossy)->Apply(slow_rate);
BENCHMARK(v2_get_lossy)->Apply(fast_rates);

}  // namespace

BENCHMARK_MAIN();
