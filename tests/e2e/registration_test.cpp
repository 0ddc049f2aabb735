// tarvd as a sandboxed unit registering with the management system
// simulator on the test's side of the link: the registration schedule, the
// acknowledgement that ends it and starts the status updates, and what the
// status updates carry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "common/mcmd/catalogue.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/skm_sim.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;

// Most significant byte first, so u32(5) is 00 00 00 05, the order word() below reads back.
bytes u32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
bytes ip(const net::ipv4& a) { return u32(a.value()); }
// A four-byte length, then the characters. An empty string gives four zero bytes, which
// connect_antenna() expects as the reply to its command.
bytes with_length(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + text(s); }

// The unit's schedule scaled down: three short delays (threshold 2) of
// 100 ms, then 1500 ms; an update every 200 ms once registered.
constexpr auto short_interval = 100ms;
// These two constants repeat numbers written as text in the list below. Nothing ties them
// together, so a change to one needs the same change to the other, or the bounds on the delays no
// longer fit the unit's schedule.
constexpr auto long_interval = 1500ms;
const std::vector<std::string> scaled = {"REGISTRATION-THRESHOLD=2", "REGISTRATION-SHORT-INTERVAL=100",
                                         "REGISTRATION-LONG-INTERVAL=1500", "PERIODIC-UPDATE-INTERVAL=200"};

unit_options scaled_unit(std::vector<std::string> more = {}) {
  unit_options options;
  options.defaults = scaled;
  options.defaults.insert(options.defaults.end(), more.begin(), more.end());
  return options;
}

// Items 1, 2 and 3: the unit's network, the version record, the network
// identifier.
void expect_unit_items(const skm_entry& message, const unit& u) {
  EXPECT_EQ(to_hex(message.items.at(1)), to_hex(ip(u.address()) + hex("FF FF FF 00") + ip(u.peer_address())));
  EXPECT_EQ(to_hex(message.items.at(2)), to_hex(u32(0) + u32(1) + u32(5) + u32(1)));
  EXPECT_EQ(to_hex(message.items.at(3)), "00 00");
}

// The index-th 32-bit word of value, from byte offset on.
std::int32_t word(const bytes& value, std::size_t index, std::size_t offset = 0) {
  // The caller must pass a value of at least offset + index * 4 + 4 bytes, since nothing here
  // checks it. With index 0 and offset 5, bytes 5 to 8 are read.
  const std::size_t at = offset + index * 4;
  // The bytes are joined unsigned and converted to signed at the end, so coordinates south or west
  // come out negative: FE 00 D4 A0 is -33500000, latitude -33.5.
  return static_cast<std::int32_t>(std::uint32_t(value[at]) << 24 | std::uint32_t(value[at + 1]) << 16 |
                                   std::uint32_t(value[at + 2]) << 8 | value[at + 3]);
}

TEST(registration, waits_for_an_address_then_registers_at_the_short_then_the_long_interval) {
  unit u(scaled_unit());
  skm_sim skm({"--address", u.peer_address().to_string(), "--ack-after", "0"});
  // Ten short periods without an address: nothing is sent and nothing counts.
  std::this_thread::sleep_for(10 * short_interval);
  EXPECT_THAT(skm.log(), testing::IsEmpty());

  // Had the silent periods counted towards the threshold, the delays after this call would be long
  // from the start and the loop's first checks would fail.
  EXPECT_EQ(u.call(code::set_skm_address, ip(u.peer_address())), hex("00"));
  // Six registrations give five delays, three short and two long, about 3.3 s in all. The
  // assertion also keeps the indices up to 5 in the loop valid.
  ASSERT_TRUE(eventually([&] { return skm.entries("registration").size() >= 6; }, 10s));
  const auto sent = skm.entries("registration");
  for (std::size_t i = 1; i < 6; ++i) {
    SCOPED_TRACE("delay " + std::to_string(i));
    const auto delay = std::chrono::milliseconds(sent[i].ms - sent[i - 1].ms);
    if (i <= 3) {
      // Half the long interval, 750 ms, leaves a late 100 ms timer plenty of room and still tells
      // the two intervals apart.
      EXPECT_LT(delay, long_interval / 2) << "the first threshold + 1 delays are short";
    } else {
      EXPECT_GE(delay, long_interval - 20ms);
      EXPECT_LT(delay, 2 * long_interval);
    }
  }
  for (const skm_entry& message : sent) {
    // Repeated registrations do not advance the sequence number; status updates count from 1.
    EXPECT_EQ(message.sequence, 0);
    EXPECT_THAT(message.tags, ElementsAre(0, 1, 2, 3));
    EXPECT_TRUE(message.items.at(0).empty());
    expect_unit_items(message, u);
  }
  EXPECT_TRUE(skm.entries("status").empty()) << "no updates before an acknowledgement";
}

TEST(registration, acknowledgement_ends_registration_and_starts_the_updates) {
  unit u(scaled_unit());
  // The acknowledgement is held back 250 ms after the second registration. At 100 ms intervals
  // that one leaves at about 100 ms and the answer at about 350 ms, so a third registration falls
  // into the wait.
  skm_sim skm({"--address", u.peer_address().to_string(), "--unit", u.address().to_string(), "--ack-after", "2",
               "--ack-delay", "250"});
  ASSERT_TRUE(eventually([&] { return skm.entries("status").size() >= 4; }, 10s));
  const auto log = skm.log();
  ASSERT_EQ(log.front().kind, "announced") << log.front().line;

  const auto registrations = skm.entries("registration");
  const auto acknowledged = skm.entries("acknowledged");
  ASSERT_EQ(acknowledged.size(), 1u);
  ASSERT_GE(registrations.size(), 2u);
  EXPECT_GE(acknowledged[0].ms - registrations[1].ms, 250) << "acknowledged after the delay";
  EXPECT_GE(registrations.size(), 3u) << "registrations went on while the acknowledgement waited";

  // Registration ends with the acknowledgement: none after the first update.
  const auto first_update = std::find_if(log.begin(), log.end(), [](const skm_entry& e) { return e.kind == "status"; });
  // This relies on the order of entries in the log. The wait for four updates came before the log
  // was copied, so the search starts from a real update.
  EXPECT_TRUE(std::none_of(first_update, log.end(), [](const skm_entry& e) { return e.kind == "registration"; }));

  const auto updates = skm.entries("status");
  for (std::size_t i = 0; i < updates.size(); ++i) {
    SCOPED_TRACE(updates[i].line);
    EXPECT_EQ(updates[i].sequence, i + 1);
    EXPECT_THAT(updates[i].tags, ElementsAre(1, 2, 3, 0x41)) << "no antenna: no position";
    EXPECT_EQ(to_hex(updates[i].items.at(0x41)), to_hex(u32(0) + u32(0)));
    expect_unit_items(updates[i], u);
  }
  // The margin of 10 ms below the 200 ms interval allows for jitter in the time stamps.
  EXPECT_GE(updates[2].ms - updates[1].ms, 190) << "updates follow the periodic interval";

  // A second acknowledgement changes nothing.
  EXPECT_EQ(u.call(code::registration_acknowledgement), bytes{});
  // Waiting for two further updates gives a restarted registration or sequence time to show
  // itself. The checks below then want numbering still unbroken from 1, one event and an unchanged
  // count of registrations.
  const std::size_t before = skm.entries("status").size();
  ASSERT_TRUE(eventually([&] { return skm.entries("status").size() >= before + 2; }));
  const auto later = skm.entries("status");
  for (std::size_t i = 0; i < later.size(); ++i) EXPECT_EQ(later[i].sequence, i + 1);
  const auto events = u.event_texts();
  EXPECT_EQ(std::count(events.begin(), events.end(), "Registered with SKM"), 1);
  EXPECT_EQ(skm.entries("registration").size(), registrations.size());
}

TEST(registration, an_address_the_unit_cannot_send_to_leaves_it_running) {
  unit u(scaled_unit());
  skm_sim skm({"--address", u.peer_address().to_string(), "--ack-after", "0"});
  const auto refusals = [&] {
    const auto events = u.event_texts();
    return std::count(events.begin(), events.end(), "SKM update not sent: Permission denied (13)");
  };
  // The management socket may not send to the broadcast address.
  EXPECT_EQ(u.call(code::set_skm_address, ip(net::ipv4::broadcast())), hex("00"));
  ASSERT_TRUE(eventually([&] { return refusals() == 1; }));
  std::this_thread::sleep_for(5 * short_interval);
  // Five short intervals leave time for further attempts on the 100 ms schedule, so a count still
  // at 1 shows that a repeated failure adds no event.
  EXPECT_EQ(refusals(), 1) << "the same failure is written once";

  EXPECT_EQ(u.call(code::set_skm_address, ip(u.peer_address())), hex("00"));
  EXPECT_TRUE(eventually([&] { return !skm.entries("registration").empty(); }));
}

// An Orbit controller at rest on the test's side of the link gives the unit
// a position. The unit is not registered and has no management address:
// only the reset commands send it status updates, to the requester.
class requested_status : public testing::Test {
 protected:
  // Held in an optional so that the test can stop the antenna midway with reset(). It is declared
  // before the unit and so outlives it otherwise. The route gives latitude first, while the
  // position item puts longitude first.
  std::optional<acu_simulator> orbit{
      std::in_place, TARV_ORBIT_SIM,
      std::vector<std::string>{"--inertial-time", "0", "--route", "-33.5,151.25", "--speed", "0", "--heading", "270"},
      net::ipv4::any()};
  // Must be declared before skm, whose arguments use this unit's peer address.
  unit u{scaled_unit({"TICK-DELAY=200"})};
  skm_sim skm{{"--address", u.peer_address().to_string(), "--ack-after", "0"}};

  // Called from the test body, not from a SetUp, so that the state before any antenna can be
  // checked first.
  void connect_antenna() {
    const std::string config =
        "tcp " + u.peer_address().to_string() + " " + std::to_string(orbit->endpoint().port) + " 500";
    ASSERT_EQ(u.call(code::set_acu_configuration, with_length("al-7x") + with_length(config) + u32(2) + u32(0)),
              with_length(""));
  }

  // The ACU poll statistics' error count.
  std::int32_t acu_errors() { return word(u.call(code::acu_poll_statistics), 0, 5); }

  // Asks for a status update with code 9 (no reboot) and returns it.
  skm_entry request(std::uint8_t code = code::reset, const bytes& payload = hex("01")) {
    // Counted before the command goes out, so that an update left over from an earlier request is
    // not taken for the answer.
    const std::size_t before = skm.entries("status").size();
    EXPECT_EQ(u.call(code, payload), bytes{});
    EXPECT_TRUE(eventually([&] { return skm.entries("status").size() > before; }));
    return skm.entries("status").back();
  }
};

TEST_F(requested_status, carries_the_position_while_the_antenna_answers_and_stealth_is_off) {
  skm_entry before_antenna = request();
  EXPECT_THAT(before_antenna.tags, ElementsAre(1, 2, 3, 0x41)) << "no antenna poll has succeeded yet";
  EXPECT_EQ(before_antenna.sequence, 1);

  connect_antenna();
  // Each try sends a request of its own and uses up a sequence number. How many it takes is not
  // fixed, so the later check on the sequence is relative to located.
  ASSERT_TRUE(eventually([&] { return request().items.contains(0x42); }, 10s));
  const skm_entry located = request(code::reset_by_value, u32(2));
  ASSERT_THAT(located.tags, ElementsAre(1, 2, 3, 0x41, 0x42));
  const bytes& position = located.items.at(0x42);
  // Words are millionths of a degree: 151.25 becomes 151250000, and the tolerance of 10 is 0.00001
  // degree.
  EXPECT_NEAR(word(position, 0), 151250000, 10);
  EXPECT_NEAR(word(position, 1), -33500000, 10);
  EXPECT_NEAR(word(position, 2), 270000000, 10);
  EXPECT_EQ(word(position, 3), word(position, 0)) << "the fourth word repeats the longitude";
  expect_unit_items(located, u);

  EXPECT_EQ(u.call(code::set_stealth_mode, hex("01")), bytes{});
  const skm_entry stealthy = request();
  EXPECT_THAT(stealthy.tags, ElementsAre(1, 2, 3, 0x41)) << "stealth mode hides the position";
  EXPECT_EQ(stealthy.sequence, located.sequence + 1);
  EXPECT_EQ(u.call(code::set_stealth_mode, hex("00")), bytes{});
  EXPECT_TRUE(request().items.contains(0x42));

  // The count is taken before the simulator stops. A rise above it proves that a poll has failed
  // before the next update is requested.
  const std::int32_t errors = acu_errors();
  orbit.reset();
  ASSERT_TRUE(eventually([&] { return acu_errors() > errors; }, 10s));
  const skm_entry failing = request(code::reset_by_value, u32(0));
  EXPECT_THAT(failing.tags, ElementsAre(1, 2, 3, 0x41)) << "a failed antenna poll hides the position";

  EXPECT_EQ(u.count_calls("shutdown"), 0u) << "codes 9 with 1 and 226 with other values than 1 do not reboot";
  EXPECT_TRUE(skm.entries("registration").empty());
}

}  // namespace
