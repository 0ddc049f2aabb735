// One datagram of settings must never take the unit's command port: values
// it cannot take are refused, and values on which its sockets do not open
// give way to the last that did, both when the interfaces restart and when
// the daemon starts on a saved configuration. The unit runs in its sandbox
// under a supervisor, as its service manager runs it.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;
using testing::HasSubstr;

const char group_joined[] = "SKM multicast address was modified.";
const char network_set[] = "Network configuration was modified.";
const char saved[] = "Configuration saved.";

// In one version-1 datagram that wants no reply: set the management
// multicast group to 239.1.2.3, set the network (address, mask, gateway),
// save the configuration.
bytes group_network_save(const std::string& network) {
  return hex("01 4D 03  00 D7 00 04 EF 01 02 03  00 EE 00 0C " + network + "  00 0A 00 00");
}

void send_datagram(const unit& u, const bytes& datagram) {
  net::udp_socket socket;
  socket.open();
  socket.send_to(datagram, {u.address(), kvnd::multicommand::command_port});
}

unit_options supervised(bool managed_interface) {
  unit_options options;
  options.supervised = true;
  options.defaults = {std::string("ETHERNET-MODE=") + (managed_interface ? "true" : "false")};
  return options;
}

std::string saved_file(const unit& u) { return read_file(u.state().file("tarvd-active.conf")); }

// The frame that once ended the daemon at every start: the broadcast
// address as the unit's own, on a unit that configures its interface.
TEST(network_settings, the_broadcast_address_is_refused_and_the_unit_answers_on) {
  unit u(supervised(true));
  const bytes network = u.call(code::read_network_configuration);
  const std::size_t starts = u.count_calls("killntp.sh");

  send_datagram(u, group_network_save("FF FF FF FF  FF FF FF FF  0A 4E 00 01"));
  ASSERT_TRUE(eventually([&] { return !u.event_texts().empty() && u.event_texts().back() == saved; }));
  EXPECT_EQ(u.call(code::read_network_configuration), network);
  EXPECT_EQ(u.call(code::read_management_multicast_group), hex("EF 01 02 03"));
  EXPECT_EQ(u.count_calls("killntp.sh"), starts) << "nothing to restart for";
  EXPECT_THAT(saved_file(u), HasSubstr("IP-ADDRESS#0=" + u.address().to_string() + "\r\n"));
  EXPECT_THAT(saved_file(u), HasSubstr("MANAGEMENT-MULTICAST-ADDRESS#0=239.1.2.3\r\n"));

  u.restart_daemon(SIGTERM);
  EXPECT_EQ(u.call(code::read_network_configuration), network);
  EXPECT_EQ(u.call(code::read_management_multicast_group), hex("EF 01 02 03"));
  EXPECT_THAT(u.event_texts(), ElementsAre("Started.", group_joined, saved, "Started."));
}

// An address the interface lacks is a good address, but the multicast
// group cannot be joined on it: the sockets do not open.
TEST(network_settings, sockets_that_do_not_open_give_way_to_the_settings_that_did) {
  unit u(supervised(false));
  const bytes network = u.call(code::read_network_configuration);
  const std::size_t starts = u.count_calls("killntp.sh");

  send_datagram(u, group_network_save("0A 4E 63 07  FF FF FF 00  0A 4E 63 01"));
  const std::string restarted = "Network settings not applied, previous ones back in use: No such device (19)";
  ASSERT_TRUE(eventually([&] { return u.count_calls("killntp.sh") >= starts + 2; }, 15s));
  ASSERT_TRUE(eventually(
      [&] {
        try {
          const auto events = u.event_texts();
          return !events.empty() && events.back() == restarted;
        } catch (const std::exception&) {
          return false;  // not answering yet
        }
      },
      15s))
      << testing::PrintToString(u.event_texts());
  EXPECT_EQ(u.call(code::read_network_configuration), network);
  EXPECT_EQ(u.call(code::read_management_multicast_group), hex("EF 01 02 03"));
  EXPECT_THAT(saved_file(u), HasSubstr("IP-ADDRESS#0=10.78.99.7\r\n")) << "saved before the restart";

  // The daemon starts on the saved file, whose settings do not open the
  // sockets: the default file's take their place.
  u.restart_daemon(SIGTERM);
  EXPECT_EQ(u.call(code::read_network_configuration), network);
  EXPECT_EQ(u.call(code::read_management_multicast_group), hex("00 00 00 00"));
  EXPECT_THAT(
      u.event_texts(),
      ElementsAre("Started.", group_joined, network_set, saved, restarted,
                  "Saved network settings not usable, factory defaults in use: No such device (19)", "Started."));
}

// Takes the unit's command port inside its sandbox as soon as the daemon
// lets go of it, and holds it until released.
class port_thief {
 public:
  explicit port_thief(const unit& u) : taker_([this, &u] { take(u); }) {}
  ~port_thief() { release(); }
  bool taken() const { return taken_; }
  void release() {
    done_ = true;
    if (taker_.joinable()) taker_.join();
  }

 private:
  void take(const unit& u) {
    const int ns = ::open(("/proc/" + std::to_string(u.pid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return;  // this thread only
    ::close(ns);
    net::udp_socket socket;
    socket.open();
    while (!done_ && !taken_) {
      try {
        socket.bind({net::ipv4::any(), kvnd::multicommand::command_port});
        taken_ = true;
      } catch (const std::exception&) {
        std::this_thread::sleep_for(1ms);  // still the daemon's
      }
    }
    while (!done_) std::this_thread::sleep_for(10ms);
  }

  std::atomic<bool> done_{false};
  std::atomic<bool> taken_{false};
  std::thread taker_;
};

// With nothing to go back to, the restart's failure ends the daemon (its
// service manager starts it again); the shut-down adds no complaint of its
// own about sockets the failed start had closed.
TEST(network_settings, a_restart_that_opens_nothing_ends_the_daemon_with_one_event) {
  unit u(supervised(false));
  const pid_t first = u.supervised_daemon();
  port_thief thief(u);
  EXPECT_EQ(u.call(code::set_network_configuration, u.call(code::read_network_configuration)), bytes{});
  ASSERT_TRUE(eventually([&] { return thief.taken(); }, 10s));
  // Released while the supervisor waits to start the daemon again.
  ASSERT_TRUE(eventually([&] { return u.supervised_daemon() != first; }, 15s));
  thief.release();
  u.wait_ready();
  EXPECT_THAT(u.event_texts(), ElementsAre("Started.", network_set, "Address already in use (98)", "Started."));
}

}  // namespace
