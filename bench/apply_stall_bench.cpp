// A configuration of 1000 areas (2001 files) applied by the unit (tarvd in
// its sandbox, an MDX50 modem simulator polled every 100 ms) while a client
// asks it for its modem poll statistics every 2 ms, as an operator's console
// and the management system would go on asking:
//  - apply_1000_areas: the time from the end of the upload over the TCP
//    stream service until the unit has applied it (its upload outcome), and
//    the counters longest_wait_ms (the slowest answer to a command sent
//    during the upload and the apply), p99_wait_ms, longest_tick_gap_ms (the
//    longest time between two of the engine's modem polls, which the tick
//    makes: 100 ms while it keeps its pace) and commands (answered);
//  - idle_commands: the same client against the idle unit, for the same
//    counters without an upload beside them.
// The goal is an answer within 50 ms and a tick that keeps its pace.
// Runs a unit, so in a private namespace:
//   tests/tools/isolated build/default/bench/apply_stall_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/geo/service_bound_file.h"
#include "common/io/input_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "tests/support/bytes.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/lzma_package.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/stream_client.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace tarv::testing;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr int areas = 1000;
// Area identifiers from here on: their received files ("/tmp/modem-config-N-...")
// share no name with those of tests that may run beside the benchmark.
constexpr int first_area = 20001;
constexpr std::int32_t deg = 1000000;

// One of two versions of the configuration, so that every apply changes
// every file: service bounds of 100 vertices, modem parts of 40 settings.
bytes configuration_package(int version) {
  std::string table = "#sam2\n";
  package_files files;
  for (int id = first_area; id < first_area + areas; ++id) {
    table += std::to_string(id) + ",0,11700000,250000,-97000000,0,1,\"Beam " + std::to_string(id) + "\",\"\",2\n";
    std::string modem = "#ModemType:1\n";
    for (int line = 0; line < 40; ++line) {
      modem += "SETTING_" + std::to_string(line) + "#0=" + std::to_string(version * 1000 + id) + "\n";
    }
    files.push_back({"modem-config-" + std::to_string(id), text(modem)});
    kvnd::geo::vertex_list ring;
    for (int i = 0; i < 100; ++i) {
      const double angle = 2 * 3.14159265358979 * i / 100;
      ring.push_back({static_cast<std::int32_t>((id % 170 + std::cos(angle)) * deg),
                      static_cast<std::int32_t>((id % 80 + (1 + version) * std::sin(angle)) * deg)});
    }
    files.push_back(
        {"service-bounds-" + std::to_string(id), kvnd::geo::write_service_bound_file({{1, "b", ring, {}}})});
  }
  files.insert(files.begin(), {"service-areas", text(table)});
  return lzma_known_size(package_stream(files));
}

struct the_unit {
  scratch_dir modem_store;
  std::optional<modem_process> modem;
  std::optional<unit> u;
  the_unit() {
    modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
    // What the simulator prints must not mix with the benchmark's report.
    const int report = ::dup(STDOUT_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(nowhere, STDOUT_FILENO);
    modem.emplace(modem_store.path().string());
    ::dup2(report, STDOUT_FILENO);
    ::close(report);
    ::close(nowhere);
    unit_options options;
    options.defaults = {"REMOTE-MODEM-ADDRESS=" + unit::next_peer_address().to_string(), "REMOTE-MODEM-TYPE=MDX50",
                        "TICK-DELAY=100"};
    u.emplace(options);
  }
};

the_unit& unit_once() {
  static the_unit running;
  return running;
}

// Asks the unit for its modem poll statistics every 2 ms until stopped:
// how long each answer took, and when the engine's poll count moved.
class asking_client {
 public:
  explicit asking_client(net::ipv4 address) : thread_([this, address] { ask(address); }) {}
  ~asking_client() { stop(); }

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<double> waits_ms;
  double longest_tick_gap_ms = 0;
  int unanswered = 0;

 private:
  void ask(net::ipv4 address) {
    std::uint32_t last_polls = 0;
    clock_type::time_point last_change{};
    while (running_) {
      const auto sent = clock_type::now();
      try {
        kvnd::multicommand::transaction t(address, 1, 1000ms, code::modem_poll_statistics);
        t.send();
        const auto answered = clock_type::now();
        waits_ms.push_back(std::chrono::duration<double, std::milli>(answered - sent).count());
        t.result().skip(1);
        const auto polls = t.result().read<std::uint32_t>();
        if (polls != last_polls) {
          if (last_polls != 0) {
            longest_tick_gap_ms = std::max(longest_tick_gap_ms,
                                           std::chrono::duration<double, std::milli>(answered - last_change).count());
          }
          last_polls = polls;
          last_change = answered;
        }
      } catch (const kvnd::multicommand::timeout&) {
        ++unanswered;
        waits_ms.push_back(1000);
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  std::atomic<bool> running_{true};
  std::thread thread_;
};

// The state of the unit's newest upload (0 being applied, 1 applied, ...).
std::uint8_t newest_upload_state(unit& u, std::uint32_t after) {
  const bytes result = u.call_wide(code::read_upload_outcomes, be32(after));
  io::packet::input_stream in(result.data(), result.size());
  in.skip(1 + 4);
  if (in.read<std::uint32_t>() == 0) return 0;
  in.skip(4 + 4 + 1);
  in.read_text();
  return in.read<std::uint8_t>();
}

std::uint32_t newest_upload(unit& u) {
  const bytes result = u.call_wide(code::read_upload_outcomes, be32(0xFFFFFFFF));
  io::packet::input_stream in(result.data(), result.size());
  in.skip(1);
  return in.read<std::uint32_t>();
}

void report(benchmark::State& state, asking_client& client) {
  std::vector<double>& waits = client.waits_ms;
  std::sort(waits.begin(), waits.end());
  state.counters["longest_wait_ms"] = waits.empty() ? 0 : waits.back();
  state.counters["p99_wait_ms"] = waits.empty() ? 0 : waits[waits.size() * 99 / 100];
  state.counters["longest_tick_gap_ms"] = client.longest_tick_gap_ms;
  state.counters["commands"] = static_cast<double>(waits.size());
  if (client.unanswered > 0) state.SkipWithError("commands went unanswered");
}

void apply_1000_areas(benchmark::State& state) {
  unit& u = *unit_once().u;
  const bytes packages[2] = {configuration_package(0), configuration_package(1)};
  int version = 0;
  asking_client client(u.address());
  for (auto _ : state) {
    const std::uint32_t before = newest_upload(u);
    stream_client upload(u.address());
    upload.upload("lzma", packages[version]);
    upload.finish();
    const auto received = clock_type::now();
    while (newest_upload_state(u, before) == 0) std::this_thread::sleep_for(1ms);
    state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - received).count());
    if (newest_upload_state(u, before) != 1) state.SkipWithError("the unit did not apply it");
    version = 1 - version;
  }
  client.stop();
  report(state, client);
}

void idle_commands(benchmark::State& state) {
  unit& u = *unit_once().u;
  asking_client client(u.address());
  for (auto _ : state) std::this_thread::sleep_for(1s);
  client.stop();
  report(state, client);
}

}  // namespace

BENCHMARK(apply_1000_areas)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(idle_commands)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
