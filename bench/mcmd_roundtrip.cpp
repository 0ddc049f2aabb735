// One lockstep client: send a request, wait for its reply, repeat. First
// against the daemon's endpoint (watcher thread -> main queue -> handler ->
// reply), then against a plain single-threaded UDP echo server, then against
// net-snmp's snmpd answering an SNMPv2c GET of sysUpTime.0 (snmpd in the
// foreground on loopback, with a one-line configuration and its persistent
// files in a scratch directory). The endpoint binds its fixed ports, so run
// it in a private namespace:
//   tests/tools/isolated build/default/bench/mcmd_roundtrip_bench

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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
  kvnd::multicommand::handler_impl<presence> handlers{*this, {{kvnd::multicommand::code::presence_check, &presence::check}}};
};

void endpoint_round_trip(benchmark::State& state) {
  kvnd::timers().start();
  kvnd::watcher().start();
  std::thread main_thread([] { kvnd::main_queue().run(); });
  presence handler;
  kvnd::multicommand::endpoint unit;
  unit.open();  // before any datagram can arrive, so not yet racing the main thread

  lockstep_client client({net::ipv4::loopback(), kvnd::multicommand::command_port});
  for (auto _ : state) {
    if (!client.round_trip()) state.SkipWithError("empty reply");
  }
  state.SetItemsProcessed(state.iterations());

  std::atomic<bool> closed{false};
  kvnd::main_queue().post(kvnd::make_one_use([&] {
    unit.close();
    closed = true;
  }));
  while (!closed) std::this_thread::yield();
  kvnd::main_queue().stop();
  main_thread.join();
  kvnd::watcher().stop();
  kvnd::timers().stop();
}

void plain_udp_echo(benchmark::State& state) {
  net::udp_socket server;
  server.open();
  server.bind({net::ipv4::loopback(), 0});
  const net::endpoint address = server.local_endpoint();
  std::thread echo([&] {
    std::uint8_t datagram[1468];
    for (;;) {
      net::endpoint from;
      const std::size_t size = server.receive_from(datagram, from);
      if (size == 0) return;  // the empty datagram ends the server
      server.send_to({datagram, size}, from);
    }
  });

  lockstep_client client(address);
  for (auto _ : state) {
    if (!client.round_trip()) state.SkipWithError("empty reply");
  }
  state.SetItemsProcessed(state.iterations());

  net::udp_socket stopper;
  stopper.open();
  stopper.send_to({}, address);
  echo.join();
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

BENCHMARK(endpoint_round_trip)->UseRealTime();
BENCHMARK(plain_udp_echo)->UseRealTime();
BENCHMARK(snmpd_get)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
