// tarv-modem-sim: a satellite modem on the network for tests and the demo.
// It answers the command protocol on UDP 49155 as the chosen model does,
// and serves file transfers: version 2 (MDX50) through the open commands
// and its own data port, version 1 (MDX30) on UDP 49153. It prints "ready"
// once every socket is bound and runs until SIGTERM or SIGINT.

#include <signal.h>

#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include "common/version/program_version.h"
#include "daemon/core/io_watcher.h"
#include "daemon/core/timer_service.h"
#include "daemon/core/work_queue.h"
#include "daemon/mcmd/endpoint.h"
#include "tools/sim/modem/modem.h"
#include "tools/sim/modem/options.h"
#include "tools/sim/modem/v1_server.h"
#include "tools/sim/modem/v2_server.h"

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

void run(const modem_sim::options& o) {
  using modem_sim::model;
  modem_sim::behaviour how;
  for (const auto& [key, value] : o.behaviour) how.set(key, value);
  const modem_sim::file_store files(o.store);

  kvnd::timers().start();
  kvnd::watcher().start();
  {
    modem_sim::modem unit(o.kind, files, how, o.area);
    kvnd::multicommand::endpoint commands;
    commands.open();
    std::optional<modem_sim::v2_server> v2;
    std::optional<modem_sim::v1_server> v1;
    if (o.kind == model::mdx50) v2.emplace(unit).open();
    if (o.kind == model::mdx30) v1.emplace(unit).open();

    std::thread waiter([] {
      const sigset_t set = stop_signals();
      int signal = 0;
      sigwait(&set, &signal);
      kvnd::main_queue().stop();
    });
    std::cout << "ready" << std::endl;
    kvnd::main_queue().run();
    waiter.join();
    commands.close();
  }
  kvnd::watcher().stop();
  kvnd::timers().stop();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::cout << modem_sim::usage << "\n" << modem_sim::help;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "tarv-modem-sim " << tarv::program_version << "\n";
      return 0;
    }
  }
  // Only the waiting thread takes the stop signals.
  const sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    run(modem_sim::parse_options(argc, argv));
  } catch (const std::exception& failure) {
    std::cerr << "tarv-modem-sim: " << failure.what() << "\n" << modem_sim::usage;
    return 1;
  }
  return 0;
}
