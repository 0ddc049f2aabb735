// Uploads through the TCP stream service beside netcat, and the LZMA
// package unpack beside xz, each pair on the same data in the same run.
//
// A 32 MiB item is sent over loopback to the upload manager's service (timed
// until the service confirms it is in its temporary file) and, the same
// way, to `nc -l` writing to a file (timed until nc has ended).
// A 20 MiB package compressed by xz --format=lzma is unpacked into its
// temporary files and, beside it, decompressed by `xz --format=lzma -d` into
// a file. The service binds its fixed port, so run it in a private
// namespace:
//   tests/tools/isolated build/default/bench/upload_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/io/buffered_file_input.h"
#include "common/io/file_stream.h"
#include "common/param/parameter_set.h"
#include "common/posix/error.h"
#include "daemon/upload/socket_lzma_decoder_stream.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/lzma_package.h"
#include "tests/support/main_loop.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/stream_client.h"
#include "tests/support/upload_items.h"

extern char** environ;

namespace {

using namespace tarv::testing;

constexpr std::size_t item_size = 32 << 20;
constexpr std::size_t package_size = 20 << 20;
// nc listens on a new port each time: a port whose last connection it
// closed may still be in TIME_WAIT, and nc cannot bind it then.
constexpr std::uint16_t netcat_ports = 21000;  // below the ephemeral range

// Text that compresses about as well as the unit's files do.
bytes sample(std::size_t size) {
  bytes data;
  data.reserve(size);
  std::uint32_t state = 12345;
  while (data.size() < size) {
    state = state * 1103515245u + 12345u;
    const std::string line = std::to_string(state % 100000) + "," + std::to_string((state >> 8) % 360000000) +
                             ",\"area " + std::to_string((state >> 20) % 64) + "\",0\n";
    data.insert(data.end(), line.begin(), line.end());
  }
  data.resize(size);
  return data;
}

// Starts argv with its standard output in the file at output.
pid_t spawn_to_file(const std::vector<std::string>& argv, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + argv.front());
  return pid;
}

bool exited_cleanly(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stream_service_upload(benchmark::State& state) {
  main_loop loop;
  kvnd::parameter_set params;
  params.set("UPLOAD-TIMEOUT", 0, "60");
  params.set("APPLICATION-ROOT", 0, "/nonexistent");
  std::optional<kvnd::upload_manager> uploads;
  loop.call([&] {
    uploads.emplace();
    uploads->load({params, true});
    uploads->start();
  });
  const bytes item = sample(item_size);
  for (auto _ : state) {
    stream_client client(net::ipv4::loopback());
    // As the netcat client sends it: the item straight from its buffer.
    client.send(hex("01") + stream_client::with_length("bench-item") + stream_client::u32(item.size()));
    client.send(item);
    // The status bytes: ready, then done once the item is in its file.
    if (client.read_status() != 2 || client.read_status() != 1) state.SkipWithError("upload refused");
    // Not timed: the finish hands the file to the upload manager, which drops
    // it (no item takes it) and flushes the file systems, as every apply does.
    state.PauseTiming();
    client.finish();
    if (!client.closed_by_server()) state.SkipWithError("connection not closed");
    while (!loop.call([&] { return settled(*uploads); })) std::this_thread::yield();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * item_size));
  loop.call([&] {
    uploads->stop();
    uploads.reset();
  });
}

void netcat_upload(benchmark::State& state) {
  scratch_dir dir;
  const bytes item = sample(item_size);
  std::uint16_t round = 0;
  for (auto _ : state) {
    const auto port = static_cast<std::uint16_t>(netcat_ports + round++ % 1000);
    const pid_t netcat = spawn_to_file({"nc", "-l", "-d", "127.0.0.1", std::to_string(port)}, dir.file("out"));
    net::tcp_socket client;
    for (;;) {
      client.open();
      try {
        client.connect({net::ipv4::loopback(), port});
        break;
      } catch (const posix::error& failure) {
        if (failure.code() != ECONNREFUSED) throw;
        client.close();
        std::this_thread::yield();
      }
    }
    client.send_all(item);
    client.close();
    if (!exited_cleanly(netcat)) state.SkipWithError("nc failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * item_size));
}

// The package: twenty 1 MiB files, compressed by xz, in a file.
struct compressed_package {
  compressed_package() {
    package_files files;
    const bytes content = sample(package_size);
    for (std::size_t at = 0; at < package_size; at += 1 << 20) {
      files.push_back(
          {"bench-part-" + std::to_string(at >> 20), bytes(content.begin() + at, content.begin() + at + (1 << 20))});
    }
    const bytes compressed = xz_lzma(package_stream(files));
    size = compressed.size();
    path = dir.write("package.lzma", std::string(compressed.begin(), compressed.end()));
  }
  scratch_dir dir;
  std::string path;
  std::size_t size = 0;
};

void lzma_package_unpack(benchmark::State& state) {
  const compressed_package package;
  for (auto _ : state) {
    io::binary::file_stream file(package.path, O_RDONLY);
    io::binary::buffered_file_input in(file);  // as the unit reads a received package
    kvnd::received_list files;
    kvnd::unpack_lzma(static_cast<std::uint32_t>(package.size), in, files);
    benchmark::DoNotOptimize(files.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_size));
}

void xz_decompress(benchmark::State& state) {
  const compressed_package package;
  for (auto _ : state) {
    const pid_t xz = spawn_to_file({"xz", "--format=lzma", "-d", "-c", package.path}, package.dir.file("out"));
    if (!exited_cleanly(xz)) state.SkipWithError("xz failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_size));
}

BENCHMARK(stream_service_upload)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(netcat_upload)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(lzma_package_unpack)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(xz_decompress)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
