// One lockstep client: send a request, wait for its reply, repeat. First
// against the daemon's endpoint (watcher thread -> main queue -> handler ->
// reply), then against a plain single-threaded UDP echo server.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

#include "core/io_watcher.h"
#include "core/timer_service.h"
#include "core/work_queue.h"
#include "mcmd/endpoint.h"
#include "mcmd/handler_impl.h"

namespace {

// A v0 single request for the presence-check code with an empty payload.
const std::uint8_t request[] = {0x00, 0x43, 0x01, 0x2F, 0x00, 0x00};

class lockstep_client {
 public:
  explicit lockstep_client(net::endpoint server) : server_(server) {
    socket_.open();
    socket_.bind({net::ipv4::loopback(), 0});
  }
  bool round_trip() {
    socket_.send_to(request, server_);
    std::uint8_t reply[64];
    net::endpoint from;
    return socket_.receive_from(reply, from) > 0;
  }

 private:
  net::endpoint server_;
  net::udp_socket socket_;
};

struct presence {
  void check(kvnd::multicommand::request&, kvnd::multicommand::response&) {}
  kvnd::multicommand::handler_impl<presence> handlers{*this, {{0x2F, &presence::check}}};
};

void endpoint_round_trip(benchmark::State& state) {
  kvnd::timers().start();
  kvnd::watcher().start();
  std::thread main_thread([] { kvnd::main_queue().run(); });
  presence handler;
  kvnd::multicommand::endpoint unit;
  unit.open();  // before any datagram can arrive, so not yet racing the main thread

  lockstep_client client({net::ipv4::loopback(), kvnd::multicommand::unicast_port});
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

BENCHMARK(endpoint_round_trip)->UseRealTime();
BENCHMARK(plain_udp_echo)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
