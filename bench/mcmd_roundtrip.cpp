// One lockstep client: send a request, wait for its reply, repeat. First
// against the daemon's endpoint (the main queue's thread wakes for the
// datagram, the handler runs, the reply goes out), then against a plain
// single-threaded UDP echo server that blocks in its read (also both in one
// process, the client turning from one to the other every 50 ms), then against
// net-snmp's snmpd answering an SNMPv2c GET of sysUpTime.0 (snmpd in the
// foreground on loopback, with a one-line configuration and its persistent
// files in a scratch directory). Last the ceiling of a round trip on this
// machine: a ping-pong in plain system calls in which both ends busy-poll
// their sockets (no wake-up at all, each end a core to itself), which a unit
// that idles for years must not do. The endpoint binds its fixed ports, so
// run it in a private namespace:
//   tests/tools/isolated build/default/bench/mcmd_roundtrip_bench

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "daemon/core/io_watcher.h"
#include "daemon/core/timer_service.h"
#include "daemon/core/work_queue.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/mcmd/handler_impl.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace {

// A v0 single request for the presence-check code with an empty payload.
const std::uint8_t request[] = {0x00, 0x43, 0x01, 0x2F, 0x00, 0x00};

// SNMPv2c, community "public", GetRequest id 1 for 1.3.6.1.2.1.1.3.0.
const std::uint8_t snmp_get[] = {0x30, 0x26, 0x02, 0x01, 0x01, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA0,
                                 0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C,
                                 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};

class lockstep_client {
 public:
  explicit lockstep_client(net::endpoint server, std::span<const std::uint8_t> message = request)
      : server_(server), message_(message) {
    socket_.open();
    socket_.bind({net::ipv4::loopback(), 0});
  }
  bool round_trip() {
    socket_.send_to(message_, server_);
    std::uint8_t reply[256];
    net::endpoint from;
    return socket_.receive_from(reply, from) > 0;
  }
  // One round trip that gives up after timeout_ms. Once answered, the
  // replies to earlier unanswered tries are read too: left queued, they
  // would answer the next requests before the server has seen them.
  bool answered_within(int timeout_ms) {
    socket_.send_to(message_, server_);
    if (!socket_.wait_readable(timeout_ms)) return false;
    std::uint8_t reply[256];
    net::endpoint from;
    if (socket_.receive_from(reply, from) == 0) return false;
    while (socket_.wait_readable(50)) socket_.receive_from(reply, from);
    return true;
  }

 private:
  net::endpoint server_;
  std::span<const std::uint8_t> message_;
  net::udp_socket socket_;
};

// snmpd in the foreground on 127.0.0.1:port, stopped with the object.
class snmp_daemon {
 public:
  explicit snmp_daemon(std::uint16_t port) {
    const std::string config = dir_.write("snmpd.conf", "rocommunity public 127.0.0.1\n");
    const std::string listen = "udp:127.0.0.1:" + std::to_string(port);
    std::vector<std::string> argv = {"/usr/sbin/snmpd", "-f", "-Ln", "-C", "-c", config, listen};
    std::vector<std::string> env = {"SNMP_PERSISTENT_DIR=" + dir_.path().string(),
                                    "SNMPCONFPATH=" + dir_.path().string(), "MIBS=", "PATH=/usr/sbin:/usr/bin:/bin"};
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  }
  snmp_daemon(const snmp_daemon&) = delete;
  snmp_daemon& operator=(const snmp_daemon&) = delete;
  ~snmp_daemon() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  tarv::testing::scratch_dir dir_;
  pid_t pid_ = -1;
};

struct presence {
  void check(kvnd::multicommand::request&, kvnd::multicommand::response&) {}
  kvnd::multicommand::handler_impl<presence> handlers{*this,
                                                      {{kvnd::multicommand::code::presence_check, &presence::check}}};
};

// The daemon's endpoint as the daemon runs it: the main queue on a thread of
// its own, the timer and watcher threads started.
class endpoint_server {
 public:
  endpoint_server() : main_thread_([] { kvnd::main_queue().run(); }) {
    kvnd::timers().start();
    kvnd::watcher().start();
    unit_.open();  // before any datagram can arrive, so not yet racing the main thread
  }
  endpoint_server(const endpoint_server&) = delete;
  endpoint_server& operator=(const endpoint_server&) = delete;
  ~endpoint_server() {
    std::atomic<bool> closed{false};
    kvnd::main_queue().post(kvnd::make_one_use([&] {
      unit_.close();
      closed = true;
    }));
    while (!closed) std::this_thread::yield();
    kvnd::main_queue().stop();
    main_thread_.join();
    kvnd::watcher().stop();
    kvnd::timers().stop();
  }
  net::endpoint address() const { return {net::ipv4::loopback(), kvnd::multicommand::command_port}; }

 private:
  std::thread main_thread_;
  presence handler_;
  kvnd::multicommand::endpoint unit_;
};

// A plain single-threaded UDP echo server that blocks in its read.
class echo_server {
 public:
  echo_server() {
    server_.open();
    server_.bind({net::ipv4::loopback(), 0});
    address_ = server_.local_endpoint();
    thread_ = std::thread([this] {
      std::uint8_t datagram[1468];
      for (;;) {
        net::endpoint from;
        const std::size_t size = server_.receive_from(datagram, from);
        if (size == 0) return;  // the empty datagram ends the server
        server_.send_to({datagram, size}, from);
      }
    });
  }
  echo_server(const echo_server&) = delete;
  echo_server& operator=(const echo_server&) = delete;
  ~echo_server() {
    net::udp_socket stopper;
    stopper.open();
    stopper.send_to({}, address_);
    thread_.join();
  }
  net::endpoint address() const { return address_; }

 private:
  net::udp_socket server_;
  net::endpoint address_;
  std::thread thread_;
};

void endpoint_round_trip(benchmark::State& state) {
  endpoint_server server;
  lockstep_client client(server.address());
  for (auto _ : state) {
    if (!client.round_trip()) state.SkipWithError("empty reply");
  }
  state.SetItemsProcessed(state.iterations());
}

void plain_udp_echo(benchmark::State& state) {
  echo_server server;
  lockstep_client client(server.address());
  for (auto _ : state) {
    if (!client.round_trip()) state.SkipWithError("empty reply");
  }
  state.SetItemsProcessed(state.iterations());
}

// The endpoint and the echo server side by side in one process, the client
// turning from one to the other every 50 ms for range(0) slices: a burst of
// the host's falls on both alike. Counters: each side's round trips a
// second over its own slices, and their ratio.
void endpoint_and_echo_interleaved(benchmark::State& state) {
  endpoint_server unit;
  echo_server echo;
  lockstep_client ours(unit.address()), peer(echo.address());
  double seconds[2] = {}, trips[2] = {};
  for (auto _ : state) {
    for (std::int64_t slice = 0; slice < state.range(0); ++slice) {
      const int side = static_cast<int>(slice % 2);
      lockstep_client& client = side == 0 ? ours : peer;
      const auto began = std::chrono::steady_clock::now();
      const auto until = began + std::chrono::milliseconds(50);
      std::uint64_t n = 0;
      while (std::chrono::steady_clock::now() < until) {
        if (!client.round_trip()) state.SkipWithError("empty reply");
        ++n;
      }
      seconds[side] += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      trips[side] += static_cast<double>(n);
    }
  }
  state.counters["ours_per_second"] = trips[0] / seconds[0];
  state.counters["peer_per_second"] = trips[1] / seconds[1];
  state.counters["ratio"] = (trips[0] / seconds[0]) / (trips[1] / seconds[1]);
}

void snmpd_get(benchmark::State& state) {
  constexpr std::uint16_t port = 16161;
  snmp_daemon agent(port);
  if (!agent.started()) {
    state.SkipWithError("cannot start /usr/sbin/snmpd");
    return;
  }
  lockstep_client client({net::ipv4::loopback(), port}, snmp_get);
  const auto ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!client.answered_within(100)) {
    if (std::chrono::steady_clock::now() > ready_by) {
      state.SkipWithError("snmpd did not answer");
      return;
    }
  }
  for (auto _ : state) {
    if (!client.round_trip()) state.SkipWithError("empty reply");
  }
  state.SetItemsProcessed(state.iterations());
}

// Both ends spin on non-blocking reads.
void busy_poll_ping_pong(benchmark::State& state) {
  const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  const int client = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    state.SkipWithError("cannot bind");
    return;
  }
  std::atomic<bool> done{false};
  std::thread pong([&] {
    char datagram[256];
    sockaddr_in from{};
    while (!done.load(std::memory_order_relaxed)) {
      socklen_t from_length = sizeof from;
      const ssize_t got =
          ::recvfrom(server, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
      if (got > 0)
        ::sendto(server, datagram, static_cast<std::size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), from_length);
    }
  });
  char reply[256];
  for (auto _ : state) {
    ::sendto(client, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (::recv(client, reply, sizeof reply, 0) < 0) {
    }
  }
  state.SetItemsProcessed(state.iterations());
  done = true;
  pong.join();
  ::close(server);
  ::close(client);
}

BENCHMARK(endpoint_round_trip)->UseRealTime();
BENCHMARK(endpoint_and_echo_interleaved)->Arg(16)->Arg(40)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plain_udp_echo)->UseRealTime();
BENCHMARK(snmpd_get)->UseRealTime();
BENCHMARK(busy_poll_ping_pong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
