// The daemon's file-transfer server (with the command endpoint and the
// upload manager, as in the daemon, on loopback of a private namespace):
//  - v2_get_32mib: a 32 MiB item fetched by the daemon's version-2 client,
//    at the client's own rate (1,000,000 kbit/s asked: 8 us between packets)
//    and at the highest rate a get can ask for (2^32 - 1 kbit/s: no gap);
//  - tftp_get_32mib/BLOCK: the same file from tftpd-hpa (in.tftpd in the
//    foreground, chrooted to a private directory, on loopback of the same
//    namespace) fetched by curl with BLOCK-byte blocks, in the same run:
//    1024, the size of the unit's data packets, and larger ones up to the
//    largest TFTP allows (65464), where a peer that waits for every block
//    waits least;
//  - pacing: a scripted receiver times the data packets of a get at 1, 10
//    and 100 Mbit/s: rate_fraction is the rate they arrived at over the rate
//    asked (every packet counted as 1024 + 48 bytes, as the pacing does; the
//    server's interval is whole microseconds, so 100 Mbit/s runs 0.9% fast),
//    max_drift_us how far the latest or earliest packet strayed from an
//    even schedule at the rate achieved, both over the runs that lost
//    nothing; lost_packets counts what had not arrived at the first poll.
// The server binds its fixed ports, so run it in a private namespace:
//   tests/tools/isolated build/default/bench/ferrycast_server_bench

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/mcmd/ports.h"
#include "common/param/parameter_set.h"
#include "daemon/ferrycast/manager.h"
#include "daemon/ferrycast/transfer.h"
#include "daemon/ferrycast/upload_glue.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/upload/item_registration.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/main_loop.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace tarv::testing;
using clock_type = std::chrono::steady_clock;
namespace fc = kvnd::ferrycast;

constexpr std::size_t item_size = 32 << 20;
constexpr std::uint16_t tftp_port = 6969;
constexpr double paced_bits_per_packet = 1024 * 8 + 384;

// The files of the benchmark, in a directory that tftpd may read too.
class bench_files {
 public:
  bench_files() {
    ::chmod(dir_.path().c_str(), 0755);
    std::mt19937 generator(1);
    content_.resize(item_size);
    for (auto& b : content_) b = static_cast<std::uint8_t>(generator());
    write("bench-item", content_);
  }

  void write(const std::string& name, const bytes& content) const {
    std::ofstream(dir_.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }

  const scratch_dir& dir() const { return dir_; }
  const bytes& content() const { return content_; }

 private:
  scratch_dir dir_;
  bytes content_;
};

// The item "bench-*": downloads the file of its name.
class bench_item {
 public:
  explicit bench_item(const bench_files& files) : files_(files) {}

 private:
  bool item(kvnd::item_transfer& t) {
    if (!t.reading) return false;
    t.path = files_.dir().file(t.name);
    return true;
  }

  const bench_files& files_;
  kvnd::item_registration registration_ = kvnd::item_registration::bind<&bench_item::item>("bench-*", *this);
};

// The server as the daemon runs it, on the main loop.
class server_bed {
 public:
  server_bed() {
    params_.set("UPLOAD-TIMEOUT", 0, "60");
    params_.set("APPLICATION-ROOT", 0, "/nonexistent");
    params_.set("FERRYCAST-IDLE-TIMEOUT", 0, "120");
    loop_.call([&] {
      endpoint_.emplace();
      endpoint_->open();
      uploads_.emplace();
      uploads_->load({params_, true});
      item_.emplace(files_);
      server_.emplace();
      server_->set_default_handler(&glue_);
      server_->load({params_, true});
      server_->start();
    });
  }
  ~server_bed() {
    loop_.call([&] {
      server_->stop();
      server_.reset();
      item_.reset();
      uploads_.reset();
      endpoint_->close();
      endpoint_.reset();
    });
  }

  const bench_files& files() const { return files_; }

 private:
  main_loop loop_;
  kvnd::parameter_set params_;
  bench_files files_;
  std::optional<bench_item> item_;
  kvnd::ferrycast_upload_glue glue_;
  std::optional<kvnd::multicommand::endpoint> endpoint_;
  std::optional<kvnd::upload_manager> uploads_;
  std::optional<fc::manager> server_;
};

server_bed& the_bed() {
  static server_bed bed;
  return bed;
}

void v2_get(benchmark::State& state, std::uint32_t rate) {
  server_bed& bed = the_bed();
  bytes buffer(item_size);
  fc::client_settings settings;
  settings.v2.rate = rate;
  for (auto _ : state) {
    if (fc::get_file(1, net::ipv4::loopback(), "bench-item", buffer, settings) != item_size) {
      state.SkipWithError("short get");
    }
  }
  if (buffer != bed.files().content()) state.SkipWithError("content differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * item_size));
}

void v2_get_32mib_client_rate(benchmark::State& state) { v2_get(state, 1'000'000); }
void v2_get_32mib_highest_rate(benchmark::State& state) { v2_get(state, 0xFFFFFFFF); }

// in.tftpd in the foreground, serving only its chroot directory.
class tftp_server {
 public:
  explicit tftp_server(const std::string& root) {
    const std::string address = "127.0.0.1:" + std::to_string(tftp_port);
    std::vector<std::string> argv = {"in.tftpd", "--foreground", "--secure", "--user",
                                     "nobody",   "--address",    address,    root};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      throw std::runtime_error("cannot start in.tftpd");
    }
  }
  tftp_server(const tftp_server&) = delete;
  tftp_server& operator=(const tftp_server&) = delete;
  ~tftp_server() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  // curl's fetch of name in blocks of block bytes; returns what curl
  // reports as its size.
  static std::string fetch(const std::string& name, const std::string& output, long block = 1024) {
    return run_program({"curl", "--silent", "--tftp-blksize", std::to_string(block), "--output", output, "--write-out",
                        "%{size_download}", "tftp://127.0.0.1:" + std::to_string(tftp_port) + "/" + name})
        .output;
  }

 private:
  pid_t pid_ = -1;
};

void tftp_get_32mib(benchmark::State& state) {
  const long block = static_cast<long>(state.range(0));
  const bench_files& files = the_bed().files();
  tftp_server tftp(files.dir().path().string());
  const auto ready_by = clock_type::now() + std::chrono::seconds(5);
  files.write("bench-ready", text("ready"));
  while (tftp_server::fetch("bench-ready", "/dev/null") != "5") {
    if (clock_type::now() > ready_by) {
      state.SkipWithError("tftpd did not answer");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Once, untimed: what curl writes is the file.
  scratch_dir out;
  tftp_server::fetch("bench-item", out.file("copy"), block);
  if (read_file(out.file("copy")) != std::string(files.content().begin(), files.content().end())) {
    state.SkipWithError("tftp content differs");
    return;
  }
  for (auto _ : state) {
    if (tftp_server::fetch("bench-item", "/dev/null", block) != std::to_string(item_size)) {
      state.SkipWithError("short get");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * item_size));
}

bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::uint32_t u32_at(const bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// What a receiver saw of one get: when each data packet first arrived, and
// how many had not arrived when the server first polled (lost on the way).
struct arrivals {
  std::vector<clock_type::time_point> at;
  std::uint32_t late = 0;
};

// One get at kbits kbit/s by a receiver that notes when each data packet
// arrives and answers the server's polls.
arrivals timed_get(const std::string& name, std::uint32_t packets, std::uint32_t kbits) {
  net::udp_socket socket;
  socket.open();
  socket.bind({net::ipv4::loopback(), 0});
  const net::endpoint server_commands{net::ipv4::loopback(), kvnd::multicommand::command_port};
  const bytes argument = be16(socket.local_endpoint().port) + be16(1024) + be32(kbits) +
                         be32(static_cast<std::uint32_t>(name.size())) + text(name);
  socket.send_to(hex("00 43 01 27") + be16(static_cast<unsigned>(argument.size())) + argument, server_commands);

  arrivals seen{std::vector<clock_type::time_point>(packets), 0};
  std::vector<bool> arrived(packets, false);
  bool polled = false;
  bytes datagram(2048);
  std::uint16_t session = 0;
  net::endpoint from;
  for (;;) {
    if (!socket.wait_readable(5000)) throw std::runtime_error("the server went quiet");
    const std::size_t size = socket.receive_from(datagram, from);
    const auto now = clock_type::now();
    if (from == server_commands) {
      if (size != 14 || datagram[5] != 0) throw std::runtime_error("get refused");
      session = static_cast<std::uint16_t>(datagram[6] << 8 | datagram[7]);
      continue;
    }
    const unsigned type = datagram[2] << 8 | datagram[3];
    if (type == 3) {
      const std::uint32_t packet = u32_at(datagram, 4);
      if (packet < packets && !arrived[packet]) {
        seen.at[packet] = now;
        arrived[packet] = true;
      }
    } else if (type == 4) {
      bytes answer = be16(session) + be16(23);
      for (std::uint32_t p = 0; p < packets && answer.size() < 1472; ++p) {
        if (!arrived[p]) answer = answer + be32(p);
      }
      if (!polled) seen.late = static_cast<std::uint32_t>(std::count(arrived.begin(), arrived.end(), false));
      polled = true;
      socket.send_to(answer, from);
      if (answer.size() == 4) return seen;
    }
  }
}

void pacing(benchmark::State& state) {
  const auto mbits = static_cast<std::uint32_t>(state.range(0));
  // About a second of packets at every rate.
  const std::uint32_t packets = static_cast<std::uint32_t>(1e6 * mbits / paced_bits_per_packet);
  const std::string name = "bench-paced-" + std::to_string(mbits);
  the_bed().files().write(name, bytes(std::size_t{packets} * 1024, 0x5A));
  const double interval = paced_bits_per_packet / (mbits * 1e6);
  double fraction = 0;
  double drift = 0;
  std::uint32_t late = 0;
  unsigned clean = 0;
  for (auto _ : state) {
    const arrivals seen = timed_get(name, packets, mbits * 1000);
    const double span = std::chrono::duration<double>(seen.at.back() - seen.at.front()).count();
    state.SetIterationTime(span);
    late += seen.late;
    if (seen.late != 0) continue;  // the resent packets arrive after the first round
    ++clean;
    fraction += (packets - 1) * interval / span;
    // Against the schedule of the rate achieved, so that only the spread
    // around it counts.
    const double achieved = span / (packets - 1);
    for (std::uint32_t i = 0; i < packets; ++i) {
      const double at = std::chrono::duration<double>(seen.at[i] - seen.at.front()).count();
      drift = std::max(drift, std::abs(at - i * achieved));
    }
  }
  state.counters["rate_fraction"] = clean > 0 ? fraction / clean : 0;
  state.counters["max_drift_us"] = drift * 1e6;
  state.counters["lost_packets"] = late;
}

BENCHMARK(v2_get_32mib_client_rate)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(v2_get_32mib_highest_rate)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(tftp_get_32mib)
    ->ArgName("block")
    ->Arg(512)
    ->Arg(1024)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65464)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(pacing)->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
