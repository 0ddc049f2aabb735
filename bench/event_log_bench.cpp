// Event appends through log_event (the daemon's path: build the record,
// write it and the header, flush to storage) beside a plain loop of the same
// two writes and the flush, measured on the same file system in one run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/param/parameter_set.h"
#include "daemon/core/event.h"
#include "daemon/logs/log_manager.h"
#include "daemon/upload/upload_manager.h"

namespace {

std::string scratch_file(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()))).string();
}

void log_event_appends(benchmark::State& state) {
  const std::string path = scratch_file("tarv-bench-events-");
  kvnd::parameter_set params;
  params.set("LOG-FILE-PATH", 0, path);
  kvnd::upload_manager uploads;  // takes the log's transfer item, as in the daemon
  kvnd::log_manager log;
  log.load({params, true});
  log.start();
  for (auto _ : state) {
    kvnd::log_event(kvnd::severity::informational, kvnd::category::system, "Handoff succeeded to [area 12]");
  }
  state.SetItemsProcessed(state.iterations());
  log.stop();
  std::filesystem::remove(path);
}

void plain_write_and_flush(benchmark::State& state) {
  const std::string path = scratch_file("tarv-bench-plain-");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  std::uint8_t record[92] = {};
  std::uint8_t header[16] = {};
  std::uint32_t slot = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::pwrite(fd, record, sizeof record, 16 + slot * sizeof record));
    slot = (slot + 1) % 4096;
    benchmark::DoNotOptimize(::pwrite(fd, header, sizeof header, 0));
    ::fdatasync(fd);
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
  std::filesystem::remove(path);
}

BENCHMARK(log_event_appends)->UseRealTime();
BENCHMARK(plain_write_and_flush)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
