/*
 * Brings up the fleet in dependency order: the demo configuration, then for each member its modem,
 * its controller and last its unit, whose defaults carry the addresses of the other two. Units are
 * started without waiting and awaited together afterwards, so they boot side by side. Failures on
 * the way up end in exceptions.
 */
#include "tests/support/fleet_testbed.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "tests/support/run_program.h"
#include "tests/support/spawn_with_output.h"

namespace tarv::testing {

namespace {

using namespace std::chrono_literals;

// Controllers share the segment's address and differ by port: member 2 listens on 4103.
constexpr std::uint16_t first_acu_port = 4101;

std::string hex_of(const net::ethernet& h) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", h[0], h[1], h[2], h[3], h[4], h[5]);
  return text;
}

}  // namespace

// Here n counts from 1: member 0 passes 1 and gets "mdm1" at host number 101.
lan_modem::lan_modem(const fleet_programs& programs, const lan& segment, int n, const std::string& store)
    : address_(net::ipv4(10, 78, segment.index(), static_cast<std::uint8_t>(100 + n))) {
  std::vector<std::string> command{programs.modem_host,
                                   std::to_string(::getpid()),
                                   "mdm" + std::to_string(n),
                                   "bridge:" + segment.name(),
                                   address_.to_string() + "/24",
                                   programs.modem_sim,
                                   "--model",
                                   "MDX50",
                                   "--store",
                                   store};
  pid_ = spawn_with_output(command, output_, "the modem simulator");
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + 30s;
  // Output is gathered across reads because "ready\n" may arrive in pieces. The 200 ms poll lets
  // the 30 s deadline be checked while the simulator is silent, and end of output leaves the loop
  // early for the check below.
  while (seen.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    char chunk[64];
    pollfd entry{output_, POLLIN, 0};
    if (::poll(&entry, 1, 200) > 0) {
      const ssize_t got = ::read(output_, chunk, sizeof chunk);
      if (got <= 0) break;
      seen.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (seen.find("ready\n") == std::string::npos) throw std::runtime_error("a modem simulator did not get ready");
}

lan_modem::~lan_modem() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  ::close(output_);
}

fleet_testbed::fleet_testbed(const fleet_programs& programs, int size)
    : programs_(programs),
      configuration_(dir_.path() / "config"),
      segment_(std::make_unique<lan>()),
      members_(static_cast<std::size_t>(size)) {
  std::filesystem::create_directories(configuration_);
  if (run_program({programs_.demo_database, configuration_.string()}).status != 0) {
    throw std::runtime_error("the demo configuration was not made");
  }
  for (int n = 0; n < size; ++n) start_member(n);
  for (auto& m : members_) m.u->wait_ready();
}

fleet_testbed::~fleet_testbed() {
  // Members go before the bridge they are attached to. Within a member, reverse declaration order
  // ends the unit first, then its controller, its modem and the modem's store.
  members_.clear();
  segment_.reset();
}

void fleet_testbed::start_member(int n) {
  fleet_member& m = member(n);
  // Written before the modem starts, which is given this directory as its store.
  m.modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  m.modem = std::make_unique<lan_modem>(programs_, *segment_, n + 1, m.modem_store.path().string());
  m.latitude = 49.5 + 0.02 * n;
  char route[64];
  // Both ends share the latitude, so member 3 gets "49.56,-8.0;49.56,-7.0".
  std::snprintf(route, sizeof route, "%.2f,-8.0;%.2f,-7.0", m.latitude, m.latitude);
  m.route = route;
  m.acu_port = static_cast<std::uint16_t>(first_acu_port + n);
  start_acu(m, {});
  unit_options o;
  o.segment = segment_.get();
  // The constructor waits for readiness once every member has been started.
  o.wait_ready = false;
  o.defaults = {"REMOTE-MODEM-ADDRESS=" + m.modem->address().to_string(),
                "REMOTE-MODEM-TYPE=MDX50",
                "ACU-TYPE=seatel",
                "ACU-CONFIG=tcp " + segment_->address().to_string() + " " + std::to_string(m.acu_port),
                "ACU-FREQBANDS=2",
                "TICK-DELAY=500",
                "HANDOFF-TICK-DELAY=1000",
                "SHORELINE-INHIBIT=0",
                "BLOCKAGE-CHECK-TIMEOUT=600",
                "PERIODIC-UPDATE-INTERVAL=2000",
                "REGISTRATION-SHORT-INTERVAL=1000"};
  for (const auto& entry : std::filesystem::directory_iterator(configuration_)) {
    o.files.emplace_back("db/" + entry.path().filename().string(), read_file(entry.path().string()));
  }
  m.u = std::make_unique<unit>(o);
  // The hardware address comes from the unit, so the name can be set only once it exists.
  m.name = "unit-" + hex_of(m.u->hardware_address());
}

void fleet_testbed::start_acu(fleet_member& m, const std::vector<std::string>& more) {
  // The old simulator must end first, since the new one takes the same port; assigning alone would
  // start the new one before destroying the old. Port and route stay as they were, so the unit's
  // ACU-CONFIG still holds.
  m.acu.reset();
  std::vector<std::string> args{"--route", m.route, "--speed", "10", "--port", std::to_string(m.acu_port)};
  args.insert(args.end(), more.begin(), more.end());
  m.acu = std::make_unique<acu_simulator>(programs_.seatel_sim, args, segment_->address());
}

}  // namespace tarv::testing
