// The fleet's collector against a load generator that answers like N units
// on loopback addresses (tarv-fleet-sim, a process of its own on another
// core), at the production interval of 60 s, every unit adding an event and
// a tracking record a minute, so that the store takes the writes. After a
// warm-up (the first poll of every unit reads its logs whole and its
// configuration view), it measures over a window the collector thread's CPU
// (pinned to one core), the polls it made beside the ones due, how late they
// started, and the rows the store took; with PostgreSQL also the server's
// CPU. Binds the command port, so in a private namespace:
//
//   tests/tools/isolated build/default/bench/fleet_collector_bench --units 10000 --engine sqlite
//
// bench/fleet_collector.sh runs the table of 1k, 10k and 50k units on both
// engines.

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fleet/collector/collector.h"
#include "fleet/core/fleet_core.h"
#include "tests/support/postgres_server.h"
#include "tests/support/scratch_dir.h"

// The load generator is spawned with this array as its environment, so it inherits the benchmark's
// own variables.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// The defaults fit the 60 s poll interval: a 75 s warm-up outlasts one full round of first polls,
// and a 90 s window covers one and a half rounds. The two cores differ so that the generator's
// work does not take time from the collector being measured.
struct settings {
  std::uint32_t units = 10000;
  std::string engine = "sqlite";
  int warmup_s = 75;
  int window_s = 90;
  int collector_core = 0;
  int generator_core = 1;
};

settings parse(int argc, char** argv) {
  settings s;
  // Options come as name and value pairs, hence the step of two. A last name with no value after
  // it ends the loop unread.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--units") s.units = static_cast<std::uint32_t>(std::stoul(value));
    else if (arg == "--engine") s.engine = value;
    else if (arg == "--warmup") s.warmup_s = std::stoi(value);
    else if (arg == "--seconds") s.window_s = std::stoi(value);
    else if (arg == "--collector-core") s.collector_core = std::stoi(value);
    else if (arg == "--generator-core") s.generator_core = std::stoi(value);
    else throw std::runtime_error("unknown option " + arg);
  }
  return s;
}

// Restricts the thread to a single core. The pthread call returns its error number directly
// instead of setting errno, so a core that does not exist shows up as a nonzero result and ends
// the run.
void pin(pthread_t thread, int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  if (pthread_setaffinity_np(thread, sizeof set, &set) != 0) throw std::runtime_error("cannot pin a thread");
}

// CPU seconds the thread has used since it started; time spent asleep or waiting does not count.
// The thread must not have been joined yet, so main takes both readings before it stops the
// collector.
double thread_cpu_s(pthread_t thread) {
  clockid_t clock;
  if (pthread_getcpuclockid(thread, &clock) != 0) throw std::runtime_error("no thread clock");
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system seconds of a process (and, with children, of those it
// waited for).
double process_cpu_s(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
  // are counted from after the last closing one. A process that has gone gives an empty text and
  // counts as 0 s.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  std::vector<std::string> all;
  while (fields >> f) all.push_back(f);
  // Fields from the state on: utime and stime are the 12th and 13th.
  if (all.size() < 13) return 0;
  // The list starts at the state, field 3 of the stat line, so indexes 11 and 12 are fields 14 and
  // 15. Both are in clock ticks: at 100 ticks a second, 200 user and 50 system ticks give 2.5 s.
  return (std::stod(all[11]) + std::stod(all[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Every process whose command line names the PostgreSQL server's data.
double postgres_cpu_s(const std::string& data_dir_marker) {
  double total = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Entries of /proc that are not purely digits are not processes. The check also lets std::stoi
    // below take the name as it is.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::ifstream status(entry.path() / "status");
    std::string first;
    std::getline(status, first);
    // The first line of status holds the process name, which rules out most processes cheaply
    // before the link is read.
    if (first.find("postgres") == std::string::npos) continue;
    std::ifstream environ_file(entry.path() / "cwd");
    std::error_code ec;
    // PostgreSQL's processes work from inside their data directory, so the working directory tells
    // this run's server from another on the same machine. With the error code, a process that has
    // ended or may not be inspected is skipped; without it the read would throw and end the
    // benchmark.
    const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ec);
    if (ec || cwd.string().find(data_dir_marker) == std::string::npos) continue;
    total += process_cpu_s(static_cast<pid_t>(std::stoi(name)));
  }
  return total;
}

class load_generator {
 public:
  // Starts the simulator, moves it to its core and returns once its unit table exists, because
  // main imports that table next.
  load_generator(std::uint32_t units, const std::string& table, int core) {
    const std::vector<std::string> args{TARV_FLEET_SIM, "--units", std::to_string(units), "--table", table,
                                        "--activity",   "60"};
    std::vector<char*> argv;
    // posix_spawn wants pointers to non-const characters and a null at the end. The pointers lead
    // into args, which therefore has to stay unchanged until the spawn is done.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (::posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start tarv-fleet-sim");
    }
    posix_spawnattr_destroy(&attributes);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    // The affinity is set from outside, after the spawn, so the generator's first moments may run
    // on another core. They fall well before the measured window.
    sched_setaffinity(pid_, sizeof set, &set);
    // The table's appearance is the sign that the generator is up. 600 waits of 100 ms give it
    // about a minute.
    for (int i = 0; i < 600 && !std::filesystem::exists(table); ++i) std::this_thread::sleep_for(100ms);
    if (!std::filesystem::exists(table)) throw std::runtime_error("the load generator did not start");
  }
  // The wait after the signal reaps the child, so no process outlives the object or stays behind
  // as a zombie.
  ~load_generator() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The table name goes into the SQL text unquoted, so it has to be a fixed name from the code, as
// in the calls below.
std::int64_t rows(fleet::store& s, const char* table) {
  return fleet::sql::as_int(s.db().query(std::string("SELECT COUNT(*) FROM ") + table).at(0).at(0));
}

}  // namespace

// Sets up store and generator, runs the collector on a thread of its own, and reads each running
// total before and after the window; the results are the differences. The scratch directory is
// declared first and so destroyed last, after the generator and the server that are declared after
// it.
int main(int argc, char** argv) {
  const settings given = parse(argc, argv);
  tarv::testing::scratch_dir dir;
  std::optional<tarv::testing::postgres_server> server;
  std::string location = dir.file("fleet.db");
  if (given.engine == "postgresql") {
    server.emplace();
    location = server->new_database("bench");
  } else if (given.engine != "sqlite") {
    throw std::runtime_error("--engine is sqlite or postgresql");
  }
  load_generator generator(given.units, dir.file("units.csv"), given.generator_core);
  fleet::store setup(location);
  const auto imported = fleet::core::import_units(setup, dir.file("units.csv"), std::time(nullptr));
  // The polls due are computed from the number of units asked for, so a partial import would
  // distort the results and is refused.
  if (imported.added != given.units) throw std::runtime_error("the import took " + std::to_string(imported.added));

  fleet::collector::collector_settings cs;  // production settings: 60 s, 256 at once
  std::mutex lock;
  fleet::collector::collector_counts seen;
  std::atomic<fleet::collector::collector*> running{nullptr};
  // The thread opens its own store and builds the collector itself. Main shares just the copied
  // counts, under the lock, and the atomic pointer it needs to stop the run.
  std::thread collecting([&] {
    fleet::store own(location);
    fleet::collector::collector c(own, cs);
    // Copies the counts on the collector's side, so main never reads them while they change. A
    // snapshot is as recent as the last call of this callback.
    c.every_second([&] {
      const std::lock_guard guard(lock);
      seen = c.counts();
    });
    // Published once the collector is complete and cleared before it is destroyed, so that main
    // has a live object to call stop on.
    running = &c;
    c.run();
    running = nullptr;
  });
  pin(collecting.native_handle(), given.collector_core);
  const auto snapshot = [&] {
    const std::lock_guard guard(lock);
    return seen;
  };

  std::this_thread::sleep_for(std::chrono::seconds(given.warmup_s));
  const auto at_start = snapshot();
  const double cpu_start = thread_cpu_s(collecting.native_handle());
  const double generator_start = process_cpu_s(generator.pid());
  const double server_start = server ? postgres_cpu_s("tarv-test-") : 0;
  std::int64_t positions_start = 0, events_start = 0;
  {
    // A connection of its own, closed again before the wall clock of the window starts.
    fleet::store reader(location);
    positions_start = rows(reader, "positions");
    events_start = rows(reader, "events");
  }
  const auto wall_start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(given.window_s));
  const auto at_end = snapshot();
  const double cpu = thread_cpu_s(collecting.native_handle()) - cpu_start;
  const double generator_cpu = process_cpu_s(generator.pid()) - generator_start;
  const double server_cpu = server ? postgres_cpu_s("tarv-test-") - server_start : 0;
  // The measured length is used in the rates below, since a sleep may run longer than asked.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  while (running == nullptr) std::this_thread::sleep_for(1ms);
  running.load()->stop();
  collecting.join();
  std::int64_t positions = 0, events = 0;
  {
    // Counted after the join, when the collector no longer writes.
    fleet::store reader(location);
    positions = rows(reader, "positions") - positions_start;
    events = rows(reader, "events") - events_start;
  }

  const double polls = static_cast<double>(at_end.polls - at_start.polls);
  // One poll a minute from each unit: 10000 units over 90 s make 15000 polls due.
  const double due = given.units * wall / 60.0;
  const double answered = static_cast<double>(at_end.answered - at_start.answered);
  // With 4.5 s of CPU in a 90 s window the collector shows 5 % of a core, and over 15000 polls 300
  // us a poll. Without any polls the per-poll figures are 0 instead of a division by zero. The
  // latest start is printed as it stands at the end, not as a difference. The temporary string
  // with the server's share lives until printf returns.
  std::printf(
      "engine %s units %u window %.0f s: collector %.1f %% of a core, %.1f us a poll; polls %.0f of %.0f due "
      "(%.1f %%), %.1f %% answered, %llu late, latest %lld ms; store took %lld positions and %lld events "
      "(%.0f rows/s)%s; load generator %.1f %%\n",
      given.engine.c_str(), given.units, wall, 100 * cpu / wall, polls > 0 ? 1e6 * cpu / polls : 0.0, polls, due,
      100 * polls / due, polls > 0 ? 100 * answered / polls : 0.0,
      static_cast<unsigned long long>(at_end.late - at_start.late), static_cast<long long>(at_end.most_late.count()),
      static_cast<long long>(positions), static_cast<long long>(events), (positions + events) / wall,
      server ? (", PostgreSQL server " + std::to_string(100 * server_cpu / wall).substr(0, 5) + " %").c_str() : "",
      100 * generator_cpu / wall);
  // The same results on one line with a fixed prefix, easy to pick out of the output. The server's
  // share is 0 with SQLite.
  std::printf(
      "json {\"engine\":\"%s\",\"units\":%u,\"cpu_percent\":%.2f,\"us_per_poll\":%.1f,\"polls\":%.0f,"
      "\"due\":%.0f,\"answered_percent\":%.2f,\"late\":%llu,\"latest_ms\":%lld,\"rows_per_s\":%.1f,"
      "\"server_cpu_percent\":%.2f}\n",
      given.engine.c_str(), given.units, 100 * cpu / wall, polls > 0 ? 1e6 * cpu / polls : 0.0, polls, due,
      polls > 0 ? 100 * answered / polls : 0.0, static_cast<unsigned long long>(at_end.late - at_start.late),
      static_cast<long long>(at_end.most_late.count()), (positions + events) / wall, 100 * server_cpu / wall);
  return 0;
}
