// The management system simulator as a process in the test's private
// network namespace: the log it writes of good and broken messages, and the
// commands it sends, answered by a command endpoint that plays the unit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/mcmd/handler_impl.h"
#include "tests/support/bytes.h"
#include "tests/support/main_loop.h"
#include "tests/support/skm_sim.h"

namespace {

using namespace tarv::testing;
using testing::ElementsAre;
namespace mc = kvnd::multicommand;

// Plays the unit against a management system simulator running as its own process. Messages leave
// through a plain UDP socket, and the commands that come back are taken by an endpoint whose
// handlers record them in unit_commands. The simulator's log is the main evidence: tests wait for
// an entry with eventually, then compare its text or time and check what the handlers received.
// Each test starts its own simulator after the fixture has opened the endpoint, so early commands
// find a listener.
const net::ipv4 unit_address(10, 77, 0, 1);
const net::ipv4 skm_address(10, 77, 0, 2);

// The unit's side of the commands the simulator sends.
class unit_commands {
 public:
  // Atomic because tests read it directly while the endpoint may be handling a command.
  std::atomic<int> acknowledgements{0};

  // Returns a copy made under the lock, so the caller never holds a reference to bytes a handler
  // may be replacing.
  bytes announced() const {
    std::lock_guard lock(mutex_);
    return announced_;
  }

 private:
  void on_acknowledge(mc::request&, mc::response&) { ++acknowledgements; }
  // Keeps the raw payload for the test to compare and answers with status 0.
  void on_set_address(mc::request& rq, mc::response& rs) {
    const auto payload = rq.payload.rest();
    std::lock_guard lock(mutex_);
    announced_.assign(payload.begin(), payload.end());
    rs.out.write<std::uint8_t>(0);
  }

  mutable std::mutex mutex_;
  bytes announced_;
  // Declared last so that the mutex and buffer its handlers use are constructed before it and
  // destroyed after it.
  mc::handler_impl<unit_commands> handlers_{
      *this,
      {{kvnd::multicommand::code::registration_acknowledgement, &unit_commands::on_acknowledge},
       {kvnd::multicommand::code::set_skm_address, &unit_commands::on_set_address}}};
};

// The endpoint is opened and closed through loop.call, so that work is done by the loop and not
// directly by the test. The loop is the first member and therefore outlives the endpoint and the
// commands.
class skm_simulator : public testing::Test {
 protected:
  skm_simulator() {
    loop.call([&] {
      endpoint.set_address(unit_address, net::ipv4(255, 255, 255, 0));
      endpoint.open();
    });
    unit_socket.open();
    // Port 0 lets the system choose a free port; the fixed address is what the log shows after
    // "from".
    unit_socket.bind({unit_address, 0});
  }
  ~skm_simulator() override {
    loop.call([&] { endpoint.close(); });
  }

  void send(const bytes& datagram) {
    unit_socket.send_to(datagram, {skm_address, kvnd::multicommand::management_port});
  }

  // The log's lines without their times.
  static std::vector<std::string> texts(const skm_sim& skm) {
    std::vector<std::string> lines;
    // Drops everything up to the first space, which is the time. In a line without a space, find
    // gives npos and adding 1 wraps to 0, so the whole line is kept.
    for (const skm_entry& e : skm.log()) lines.push_back(e.line.substr(e.line.find(' ') + 1));
    return lines;
  }

  main_loop loop;
  unit_commands commands;
  mc::endpoint endpoint;
  net::udp_socket unit_socket;
};

TEST_F(skm_simulator, logs_each_message_and_what_is_wrong_with_broken_ones) {
  skm_sim skm({"--address", skm_address.to_string(), "--ack-after", "0"});
  // After the four header bytes come the sequence, the number of items, and the items as tag,
  // length and value: 00 with no value, then 03 with the two bytes 12 34.
  send(hex("00 49 00 80 00 02 00 00 03 02 12 34"));
  send(hex("00 49 00 80 07 01 41 08 00 00 00 0A 00 00 00 00"));
  // The item promises eight bytes but one follows, so the message ends after nine bytes in all.
  send(hex("00 49 00 80 07 01 41 08 00"));
  // 0x43 is 67, where the simulator expects 0x49, 73.
  send(hex("00 43 00 80 00 00"));
  // No items are announced, so the FF is left over.
  send(hex("00 49 00 80 00 00 FF"));
  ASSERT_TRUE(eventually([&] { return skm.log().size() == 5; }));
  EXPECT_THAT(texts(skm), ElementsAre("registration sequence 0 items 00= 03=1234 from 10.77.0.1",
                                      "status sequence 7 items 41=0000000a00000000 from 10.77.0.1",
                                      "malformed from 10.77.0.1: cut short after 9 bytes",
                                      "malformed from 10.77.0.1: type 67, expected 73",
                                      "malformed from 10.77.0.1: 1 bytes after the last item"));
  // With --ack-after 0 even the valid registration is not acknowledged.
  EXPECT_EQ(commands.acknowledgements, 0);
}

TEST_F(skm_simulator, acknowledges_from_the_chosen_registration_on_after_the_delay) {
  skm_sim skm({"--address", skm_address.to_string(), "--ack-after", "2", "--ack-delay", "200"});
  const bytes registration = hex("00 49 00 80 00 01 00 00");
  send(registration);
  send(hex("00 49 00 80 01 01 41 00"));  // an update counts for nothing
  // Waiting for both entries settles that the first registration and the update were handled
  // before the second registration is sent.
  ASSERT_TRUE(eventually([&] { return skm.log().size() == 2; }));
  send(registration);
  ASSERT_TRUE(eventually([&] { return skm.entries("acknowledged").size() == 1; }));
  EXPECT_EQ(commands.acknowledgements, 1);
  const auto registrations = skm.entries("registration");
  // Index 1 is the second registration, the one that reached the count of 2, so the 200 ms are
  // measured from it.
  EXPECT_GE(skm.entries("acknowledged")[0].ms - registrations[1].ms, 200);

  // Once the count is reached, later registrations are acknowledged too, not just the second.
  send(registration);
  ASSERT_TRUE(eventually([&] { return skm.entries("acknowledged").size() == 2; }));
  EXPECT_EQ(commands.acknowledgements, 2);
  EXPECT_EQ(skm.entries("acknowledged")[1].line.substr(skm.entries("acknowledged")[1].line.find(' ') + 1),
            "acknowledged 10.77.0.1");
}

TEST_F(skm_simulator, announces_its_address_to_the_unit) {
  skm_sim skm({"--address", skm_address.to_string(), "--unit", unit_address.to_string()});
  // The test sends nothing: --unit alone makes the simulator announce itself.
  ASSERT_TRUE(eventually([&] { return !skm.log().empty(); }));
  EXPECT_THAT(texts(skm), ElementsAre("announced 10.77.0.2 to 10.77.0.1"));
  // The payload is the bare address, one byte per part: 10, 77, 0, 2.
  EXPECT_EQ(to_hex(commands.announced()), "0A 4D 00 02");
}

}  // namespace
