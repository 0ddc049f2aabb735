#pragma once
// Answers the command protocol for a table of simulated units from one UDP
// socket on port 49155 of every address: each request goes to the unit whose
// address it was sent to, and the reply leaves from that address, as if the
// unit itself had sent it. On loopback every address of 127.0.0.0/8 is the
// machine's own, so one process stands in for thousands of units. Needs the
// port, so a private network namespace (tests/tools/isolated).
//
// The commands the fleet uses are answered as the unit answers them (frame
// versions 0 to 2, results that do not fit failing with "overflow"); others
// with the unit's unsupported-command result. A silent unit answers nothing;
// `loss` drops that share of the requests at random.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/net/socket.h"
#include "tools/sim/fleet/simulated_unit.h"

namespace fleet_sim {

class responder {
 public:
  explicit responder(std::vector<simulated_unit> units, double loss = 0);
  responder(const responder&) = delete;
  responder& operator=(const responder&) = delete;
  ~responder();

  // Runs f on the table while no request is being answered.
  void with_units(const std::function<void(std::vector<simulated_unit>&)>& f);
  simulated_unit& unit_at(net::ipv4 address);  // call inside with_units only

  std::uint64_t requests() const { return requests_; }
  std::uint64_t replies() const { return replies_; }

  // The reply to one request datagram for a unit; nothing for a datagram it
  // would drop. Used by the socket loop, and by tests without one.
  static std::vector<std::uint8_t> answer(simulated_unit& unit, std::span<const std::uint8_t> request,
                                          std::uint32_t now);

 private:
  void run();
  void serve_one();

  std::vector<simulated_unit> units_;
  std::unordered_map<std::uint32_t, std::size_t> by_address_;
  std::mutex mutex_;
  double loss_;
  std::mt19937 random_{4711};
  net::udp_socket socket_;
  int stop_event_ = -1;
  std::atomic<std::uint64_t> requests_{0};
  std::atomic<std::uint64_t> replies_{0};
  std::thread thread_;
};

}  // namespace fleet_sim
