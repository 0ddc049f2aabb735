// libferrycast2 against the unit and on its own:
//  - get_32mib_highest_rate: a 32 MiB item of the unit (tarvd in its
//    sandbox, reached over its link) fetched by ferrycast2::get at the
//    highest rate a get can ask for (2^32 - 1 kbit/s: no gap);
//  - tftp_get_32mib: the same file from tftpd-hpa run in the unit's network
//    namespace, fetched over the same link by curl with 1024-byte blocks, in
//    the same run;
//  - put_pacing/K: a scripted receiver times the data packets of a put at K
//    kbit/s (256, 2000, 20000): rate_fraction is the rate they arrived at
//    over the rate asked (every packet counted as its length + 48 bytes, as
//    the pacing does), max_late_us how far the latest packet came after an
//    even schedule at the asked rate.
// The unit and the receiver need a private namespace:
//   tests/tools/isolated build/default/bench/ferrycast2_bench

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "ferrycast2/ferrycast2.h"
#include "tests/support/bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace {

using namespace tarv::testing;
using clock_type = std::chrono::steady_clock;

constexpr std::size_t item_size = 32 << 20;
constexpr std::uint16_t tftp_port = 6969;
constexpr double paced_bits_per_packet = 1024 * 8 + 384;

const std::string& item_content() {
  static const std::string content = [] {
    std::mt19937 generator(1);
    std::string data(item_size, '\0');
    for (auto& c : data) c = static_cast<char>(generator());
    return data;
  }();
  return content;
}

// The unit with the item as its modem configuration of area 9.
unit& the_unit() {
  static unit u([] {
    unit_options options;
    options.files = {{"db/modem-config-9", item_content()}};
    return options;
  }());
  return u;
}

class memory_output final : public ferrycast2::output {
 public:
  void reserve(std::uint32_t size) override { data.resize(size); }
  void write(std::uint32_t offset, const void* buffer, std::uint32_t length) override {
    std::memcpy(data.data() + offset, buffer, length);
  }
  std::string data;
};

void get_32mib_highest_rate(benchmark::State& state) {
  unit& u = the_unit();
  memory_output file;
  for (auto _ : state) ferrycast2::get(u.address().value(), 0xFFFFFFFF, "modem-config-9", file);
  if (file.data != item_content()) state.SkipWithError("content differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * item_size));
}

// in.tftpd in the foreground in the unit's network namespace, serving only
// its directory.
class tftp_server {
 public:
  tftp_server(unit& u, const std::string& root) : address_(u.address().to_string()) {
    std::vector<std::string> argv = {"nsenter",
                                     "--net=/proc/" + std::to_string(u.pid()) + "/ns/net",
                                     "in.tftpd",
                                     "--foreground",
                                     "--secure",
                                     "--user",
                                     "nobody",
                                     "--address",
                                     address_ + ":" + std::to_string(tftp_port),
                                     root};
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

  // curl's fetch of name; what curl reports as its size.
  std::string fetch(const std::string& name, const std::string& output) const {
    return run_program({"curl", "--silent", "--tftp-blksize", "1024", "--output", output, "--write-out",
                        "%{size_download}", "tftp://" + address_ + ":" + std::to_string(tftp_port) + "/" + name})
        .output;
  }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

void tftp_get_32mib(benchmark::State& state) {
  unit& u = the_unit();
  scratch_dir files;
  ::chmod(files.path().c_str(), 0755);
  files.write("bench-item", item_content());
  files.write("bench-ready", "ready");
  tftp_server tftp(u, files.path().string());
  const auto ready_by = clock_type::now() + std::chrono::seconds(5);
  while (tftp.fetch("bench-ready", "/dev/null") != "5") {
    if (clock_type::now() > ready_by) {
      state.SkipWithError("tftpd did not answer");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  scratch_dir out;
  tftp.fetch("bench-item", out.file("copy"));
  if (read_file(out.file("copy")) != item_content()) {
    state.SkipWithError("tftp content differs");
    return;
  }
  for (auto _ : state) {
    if (tftp.fetch("bench-item", "/dev/null") != std::to_string(item_size)) state.SkipWithError("short get");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * item_size));
}

bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::uint32_t u32_at(const bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A receiving peer on loopback that notes when each data packet first
// arrives and answers polls with what is missing.
std::vector<clock_type::time_point> timed_put_receiver(net::udp_socket& commands, std::uint32_t packets) {
  net::udp_socket data;
  data.open();
  data.bind({net::ipv4::loopback(), 0});
  bytes datagram(2048);
  net::endpoint from;
  if (!commands.wait_readable(5000)) throw std::runtime_error("no put");
  datagram.resize(commands.receive_from(datagram, from));
  commands.send_to(hex("00 44 01 00 05 00 00 01") + be16(data.local_endpoint().port), from);

  std::vector<clock_type::time_point> at(packets);
  std::vector<bool> arrived(packets, false);
  datagram.resize(2048);
  for (;;) {
    if (!data.wait_readable(5000)) throw std::runtime_error("the put went quiet");
    const std::size_t size = data.receive_from(datagram, from);
    const auto now = clock_type::now();
    const unsigned type = unsigned{datagram[2]} << 8 | datagram[3];
    if (type == 3 && size >= 8) {
      const std::uint32_t packet = u32_at(datagram, 4);
      if (packet < packets && !arrived[packet]) {
        at[packet] = now;
        arrived[packet] = true;
      }
    } else if (type == 4) {
      bytes answer = hex("00 01 00 17");
      for (std::uint32_t p = 0; p < packets && answer.size() < 1472; ++p) {
        if (!arrived[p]) answer = answer + be32(p);
      }
      data.send_to(answer, from);
      if (answer.size() == 4) return at;
    }
  }
}

class repeated_input final : public ferrycast2::input {
 public:
  explicit repeated_input(std::uint32_t size) : size_(size) {}
  std::uint32_t size() override { return size_; }
  void read(std::uint32_t, void* buffer, std::uint32_t length) override { std::memset(buffer, 0x5A, length); }

 private:
  std::uint32_t size_;
};

void put_pacing(benchmark::State& state) {
  const auto kbits = static_cast<std::uint32_t>(state.range(0));
  // About two seconds of packets at every rate.
  const auto packets = static_cast<std::uint32_t>(2.0 * kbits * 1000 / paced_bits_per_packet);
  const double interval = paced_bits_per_packet / (kbits * 1000.0);
  net::udp_socket commands;
  commands.open();
  commands.bind({net::ipv4::loopback(), kvnd::multicommand::command_port});
  double fraction = 0;
  double late = 0;
  for (auto _ : state) {
    auto receiver = std::async(std::launch::async, [&] { return timed_put_receiver(commands, packets); });
    repeated_input input(packets * 1024);
    ferrycast2::put(net::ipv4::loopback().value(), kbits, "paced", input);
    const std::vector<clock_type::time_point> at = receiver.get();
    const double span = std::chrono::duration<double>(at.back() - at.front()).count();
    state.SetIterationTime(span);
    fraction += (packets - 1) * interval / span;
    for (std::uint32_t i = 0; i < packets; ++i) {
      late = std::max(late, std::chrono::duration<double>(at[i] - at.front()).count() - i * interval);
    }
  }
  state.counters["rate_fraction"] = fraction / static_cast<double>(state.iterations());
  state.counters["max_late_us"] = late * 1e6;
  state.counters["packets"] = packets;
}

BENCHMARK(get_32mib_highest_rate)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(tftp_get_32mib)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(put_pacing)->Arg(256)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
