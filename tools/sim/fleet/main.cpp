// tarv-fleet-sim: a fleet of simulated units on loopback addresses, for the
// fleet's benchmark and first steps. See usage below.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/version/program_version.h"
#include "tools/sim/fleet/responder.h"

namespace {

const char* const usage =
    "usage: tarv-fleet-sim --units N [--first ADDRESS] [--table FILE] [--activity SECONDS]\n"
    "                      [--loss PERCENT] [--silent N] [--group NAME]\n"
    "\n"
    "Answers the command protocol as N units on consecutive addresses from ADDRESS\n"
    "(127.1.0.1 unless given; 127.0.0.0/8 only), each with its status, event and\n"
    "tracking logs, decisions and service area table, from one socket on UDP port\n"
    "49155 (run it in a network namespace of its own). --table writes the units\n"
    "as an inventory file for tarv-fleet import (group --group, \"sim\" unless\n"
    "given), once they answer. Every unit adds an event and a tracking record\n"
    "every --activity seconds (60; 0: never). --loss drops that share of the\n"
    "requests; the last --silent units never answer. Prints \"ready\" when it\n"
    "answers; SIGTERM ends it. --help shows this text, --version the version.\n";

volatile sig_atomic_t stopping = 0;
void stop(int) { stopping = 1; }

[[noreturn]] void fail(const std::string& text) {
  std::cerr << "tarv-fleet-sim: " << text << "\n" << usage;
  std::exit(2);
}

// The n-th address from first, leaving out the .0 and .255 of each /24.
net::ipv4 nth_address(net::ipv4 first, std::uint32_t n) {
  std::uint32_t value = first.value();
  for (std::uint32_t i = 0; i < n;) {
    ++value;
    const auto last = value & 0xFF;
    if (last != 0 && last != 255) ++i;
  }
  return net::ipv4(value);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t count = 0;
  net::ipv4 first(127, 1, 0, 1);
  std::string table;
  std::string group = "sim";
  int activity = 60;
  double loss = 0;
  std::uint32_t silent = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--units") {
      count = static_cast<std::uint32_t>(std::stoul(value()));
    } else if (arg == "--first") {
      const auto parsed = net::ipv4::parse(value());
      if (!parsed || (parsed->value() >> 24) != 127) fail("--first must be an address of 127.0.0.0/8");
      first = *parsed;
    } else if (arg == "--table") {
      table = value();
    } else if (arg == "--activity") {
      activity = std::stoi(value());
    } else if (arg == "--loss") {
      loss = std::stod(value()) / 100;
    } else if (arg == "--group") {
      group = value();
    } else if (arg == "--silent") {
      silent = static_cast<std::uint32_t>(std::stoul(value()));
    } else if (arg == "--version") {
      std::cout << "tarv-fleet-sim " << tarv::program_version << "\n";
      return 0;
    } else if (arg == "--help") {
      std::cout << usage;
      return 0;
    } else {
      fail("unknown argument: " + arg);
    }
  }
  if (count == 0) fail("--units is required");
  if ((nth_address(first, count - 1).value() >> 24) != 127) fail("the units do not fit 127.0.0.0/8");

  const auto now = static_cast<std::uint32_t>(std::time(nullptr));
  std::vector<fleet_sim::simulated_unit> units;
  units.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) {
    units.push_back(fleet_sim::make_unit(nth_address(first, n), "sim-" + std::to_string(n + 1), now, n * 7919u));
    units.back().silent = n + silent >= count;
  }
  std::vector<std::pair<std::string, std::string>> inventory;
  for (const auto& u : units) inventory.emplace_back(u.name, u.address.to_string());
  ::signal(SIGTERM, stop);
  ::signal(SIGINT, stop);
  fleet_sim::responder answering(std::move(units), loss);
  // Written once the units answer, so that a script may wait for the file.
  if (!table.empty()) {
    const std::string partial = table + ".partial";
    std::ofstream out(partial);
    out << "name,vessel,group,address,link\n";
    for (const auto& [name, address] : inventory)
      out << name << ",MV " << name << "," << group << "," << address << ",lan\n";
    out.close();
    if (!out || std::rename(partial.c_str(), table.c_str()) != 0) fail("cannot write " + table);
  }
  std::cout << "ready" << std::endl;

  // Each unit's activity at its own moment of the period, a few units a tick.
  const auto tick = std::chrono::milliseconds(100);
  std::uint64_t ticks = 0;
  while (stopping == 0) {
    std::this_thread::sleep_for(tick);
    ++ticks;
    if (activity <= 0) continue;
    const std::uint64_t per_period = static_cast<std::uint64_t>(activity) * 10;
    const auto wall = static_cast<std::uint32_t>(std::time(nullptr));
    answering.with_units([&](std::vector<fleet_sim::simulated_unit>& all) {
      for (std::size_t i = ticks % per_period; i < all.size(); i += per_period) {
        auto& u = all[i];
        u.add_event(wall, 4, 1, "Handoff succeeded to [1(1)] Atlantic West");
        editor::tracking_record r;
        r.flags = 3;
        r.modem_model = 58;
        r.time = wall;
        r.longitude = u.report.longitude += 1000;
        r.latitude = u.report.latitude;
        r.heading = u.report.heading;
        r.satellite_position = -30'000'000;
        r.tx_allowed = true;
        r.modem_status.assign(26, 0);
        u.add_track(r);
      }
    });
  }
  std::cerr << "tarv-fleet-sim: " << answering.requests() << " requests, " << answering.replies() << " replies\n";
  return 0;
}
