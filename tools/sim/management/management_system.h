#pragma once
// The management system's side of registration: receives the units'
// registration and status messages on UDP 49152, logs each as one line,
// acknowledges registrations with command 16 and can announce its own
// address to a unit with command 19.

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "common/net/address.h"
#include "common/net/socket.h"

namespace skm_sim {

struct settings {
  net::ipv4 address = net::ipv4::any();  // bound, and announced with command 19
  std::optional<net::ipv4> unit;         // announced to at start
  // Registrations from the ack_after-th on are acknowledged, each ack_delay
  // after it arrived; 0: never.
  unsigned ack_after = 1;
  std::chrono::milliseconds ack_delay{0};
  std::string log_path;  // empty: standard output
};

class management_system {
 public:
  using clock = std::chrono::steady_clock;

  // Binds the socket and opens the log; failures are runtime errors.
  explicit management_system(const settings& how);
  management_system(const management_system&) = delete;
  management_system& operator=(const management_system&) = delete;
  ~management_system();

  // Tells the unit where to send its messages (command 19).
  void announce(net::ipv4 unit);
  // Receives and acknowledges until stop_fd becomes readable.
  void serve(int stop_fd);

 private:
  void receive();
  void acknowledge_due();
  std::chrono::milliseconds time_to_next_acknowledgement() const;
  // "MILLISECONDS TEXT", milliseconds since the start.
  void log(const std::string& text);

  settings how_;
  clock::time_point started_ = clock::now();
  std::FILE* log_ = stdout;
  net::udp_socket socket_;
  unsigned registrations_ = 0;
  std::map<net::ipv4, clock::time_point> acknowledgements_due_;
};

}  // namespace skm_sim
