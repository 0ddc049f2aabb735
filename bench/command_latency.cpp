// How long the unit takes to answer a command while its engine talks to the
// modem: tarvd in its sandbox ticking every 100 ms with the factory's
// patience for the modem (three attempts of a second per request), and a
// client asking for the engine's status text (0xEC) every 5 ms, whether or
// not the earlier requests were answered (as a console and a management
// system ask, each on its own clock), for a window that spans several of
// the engine's waits; each reply is matched to its request by the frame's
// transaction identifier:
//  - modem_silent: the modem's address answers nothing, so every poll of
//    the engine waits for its three attempts;
//  - modem_answering: the modem simulator answers at once, the unit's
//    usual day (the peer of the comparison).
// Counters: p50_ms, p95_ms, p99_ms and max_ms of the round trips, requests
// (sent) and unanswered (no reply 10 s after the window). Both need a
// private namespace:
//   tests/tools/isolated build/default/bench/command_latency_bench [--window S]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

extern char** environ;

namespace {

using namespace tarv::testing;
using clock_type = std::chrono::steady_clock;

using kvnd::multicommand::command_port;
constexpr auto interval = std::chrono::milliseconds(5);
constexpr auto grace = std::chrono::seconds(10);

std::chrono::seconds window{10};

// The modem's command port on the test's side of the link, answering nothing.
class silent_modem {
 public:
  silent_modem() {
    socket_.open();
    socket_.bind({net::ipv4::any(), command_port});
  }
  bool heard(int timeout_ms) { return socket_.wait_readable(timeout_ms); }

 private:
  net::udp_socket socket_;
};

// The modem simulator on every address of the bench's namespace.
class answering_modem {
 public:
  answering_modem() {
    store_.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
    std::vector<std::string> args{TARV_MODEM_SIM, "--model", "MDX50", "--store", store_.path().string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its "ready" line would mix with the benchmark's report.
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, argv[0], &quiet, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&quiet);
  }
  answering_modem(const answering_modem&) = delete;
  answering_modem& operator=(const answering_modem&) = delete;
  ~answering_modem() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  scratch_dir store_;
  pid_t pid_ = -1;
};

unit_options ticking_unit() {
  unit_options options;
  options.defaults = {"REMOTE-MODEM-ADDRESS=" + unit::next_peer_address().to_string(), "REMOTE-MODEM-TYPE=MDX50",
                      "TICK-DELAY=100", "MCMD-RETRY-COUNT=3", "MCMD-RETRY-DELAY=1000"};
  return options;
}

// The status text request in a frame of version 2, whose transaction
// identifier the reply repeats.
std::array<std::uint8_t, 9> status_text(std::uint16_t id) {
  return {0x02, 0x43, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x01, 0x00, 0xEC, 0x00, 0x00};
}

struct measured {
  std::vector<double> latencies_ms;  // of the answered requests
  std::size_t sent = 0;
};

// A request every interval for the window, and the replies as they come,
// for at most grace after it.
measured requests_at_a_steady_rate(const unit& u) {
  net::udp_socket client;
  client.open();
  client.bind({net::ipv4::any(), 0});
  std::vector<clock_type::time_point> sent_at;
  std::vector<bool> answered;
  measured m;
  const auto start = clock_type::now();
  const auto stop_sending = start + window;
  const auto give_up = stop_sending + grace;
  auto next = start;
  std::size_t outstanding = 0;
  for (;;) {
    auto now = clock_type::now();
    if (now < stop_sending && now >= next) {
      const auto id = static_cast<std::uint16_t>(sent_at.size());
      client.send_to(status_text(id), {u.address(), command_port});
      sent_at.push_back(now);
      answered.push_back(false);
      ++outstanding;
      next += interval;
    }
    if (now >= stop_sending && (outstanding == 0 || now >= give_up)) break;
    const auto until = now < stop_sending ? next : give_up;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    if (!client.wait_readable(static_cast<int>(std::max<std::int64_t>(wait.count(), 0)))) continue;
    std::uint8_t reply[1468];
    net::endpoint from;
    const std::size_t size = client.receive_from(reply, from);
    now = clock_type::now();
    if (size < 4) continue;
    const std::size_t id = std::size_t{reply[2]} << 8 | reply[3];
    if (id >= sent_at.size() || answered[id]) continue;
    answered[id] = true;
    --outstanding;
    m.latencies_ms.push_back(std::chrono::duration<double, std::milli>(now - sent_at[id]).count());
  }
  m.sent = sent_at.size();
  return m;
}

void report(benchmark::State& state, measured m) {
  std::vector<double>& latencies = m.latencies_ms;
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double fraction) {
    return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(fraction * latencies.size()))];
  };
  state.SetIterationTime(static_cast<double>(window.count()));
  state.counters["requests"] = static_cast<double>(m.sent);
  state.counters["unanswered"] = static_cast<double>(m.sent - latencies.size());
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies.back();
}

void measure(benchmark::State& state, const unit& u) {
  for (auto _ : state) {
    measured m = requests_at_a_steady_rate(u);
    if (m.latencies_ms.empty()) {
      state.SkipWithError("no request was answered");
      return;
    }
    report(state, std::move(m));
  }
}

void modem_silent(benchmark::State& state) {
  silent_modem modem;
  unit u(ticking_unit());
  if (!modem.heard(10000)) {
    state.SkipWithError("the engine never asked the modem");
    return;
  }
  measure(state, u);
}

void modem_answering(benchmark::State& state) {
  answering_modem modem;
  if (!modem.started()) {
    state.SkipWithError("cannot start the modem simulator");
    return;
  }
  unit u(ticking_unit());
  measure(state, u);
}

BENCHMARK(modem_silent)
    ->Name("command_latency/modem_silent")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(modem_answering)
    ->Name("command_latency/modem_answering")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // --window S: the seconds each side is measured (10).
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
      window = std::chrono::seconds(std::atoi(argv[++i]));
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
