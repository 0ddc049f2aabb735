#pragma once
// The fleet of the end-to-end tests: real tarvd units in their sandboxes on
// one bridge, each with its own modem simulator (a device on the segment)
// and Seatel controller simulator sailing a short voyage of its own, all
// with the demo configuration. The test process must run in a private
// network namespace (tests/tools/isolated).

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/acu_simulator.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace tarv::testing {

// The programs the fleet is made of.
struct fleet_programs {
  std::string modem_host;  // tests/tools/modem-host
  std::string modem_sim, seatel_sim, demo_database;
};

// The modem simulator as a device of its own on the segment, at 10.78.L.(100 + n).
class lan_modem {
 public:
  lan_modem(const fleet_programs& programs, const lan& segment, int n, const std::string& store);
  lan_modem(const lan_modem&) = delete;
  lan_modem& operator=(const lan_modem&) = delete;
  ~lan_modem();
  net::ipv4 address() const { return address_; }

 private:
  net::ipv4 address_;
  pid_t pid_ = -1;
  int output_ = -1;
};

struct fleet_member {
  scratch_dir modem_store;
  std::unique_ptr<lan_modem> modem;
  std::unique_ptr<acu_simulator> acu;
  std::unique_ptr<unit> u;
  std::uint16_t acu_port = 0;
  std::string route;
  double latitude = 0;
  std::string name;  // as a scan names it: "unit-" and the hardware address
};

class fleet_testbed {
 public:
  // Starts `size` units and waits until each answers. Unit n sails west
  // to east at latitude 49.5 + 0.02 n, from 8 W to 7 W, at 10 knots.
  fleet_testbed(const fleet_programs& programs, int size);
  fleet_testbed(const fleet_testbed&) = delete;
  fleet_testbed& operator=(const fleet_testbed&) = delete;
  ~fleet_testbed();

  int size() const { return static_cast<int>(members_.size()); }
  fleet_member& member(int n) { return members_.at(static_cast<std::size_t>(n)); }
  const lan& segment() const { return *segment_; }
  // The demo configuration that every unit holds, as the unit's files.
  const std::filesystem::path& configuration() const { return configuration_; }

  // The member's controller simulator anew, with more options (a schedule
  // of blockage, say); the unit reconnects to it.
  void start_acu(fleet_member& m, const std::vector<std::string>& more);

 private:
  void start_member(int n);

  fleet_programs programs_;
  scratch_dir dir_;
  std::filesystem::path configuration_;
  std::unique_ptr<lan> segment_;
  std::vector<fleet_member> members_;
};

}  // namespace tarv::testing
