// The management messages byte for byte, the parameters, and command 16,
// which is answerable only while the status update manager runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/core/event.h"
#include "daemon/registration/status_message.h"
#include "daemon/registration/status_update_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/dispatch.h"
#include "tests/support/factory_defaults.h"
#include "tests/support/main_loop.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace tarv::testing;
using testing::ElementsAre;

// The byte strings below are worked out by hand from these values, so a change here needs the
// matching change in unit_items.
const kvnd::skm::unit_description unit{
    net::ipv4(10, 78, 1, 2), net::ipv4(255, 255, 255, 0), net::ipv4(10, 78, 1, 1), {0, 1, 5, 1}, 0x1234};

// Runs one of the message writers against a stream over a local buffer and copies out only the
// bytes it wrote. The copy is needed because the buffer ends with this call. Taking the writer as
// a template parameter lets the tests pass a generic lambda without naming the stream type.
template <class Fn>
bytes written(Fn&& write) {
  std::uint8_t buffer[kvnd::skm::max_message_size];
  io::packet::output_stream out(buffer, sizeof buffer);
  write(out);
  return bytes(out.data().begin(), out.data().end());
}

// Three items, each a type byte, a length byte and then its data in big-endian order. Item 01 has
// 0x0C = 12 bytes for address, mask and gateway; item 02 has 0x10 = 16 bytes, each number of {0,
// 1, 5, 1} widened to 32 bits; item 03 holds the two bytes of 0x1234.
const bytes unit_items = hex("01 0C 0A 4E 01 02 FF FF FF 00 0A 4E 01 01") +
                         hex("02 10 00 00 00 00 00 00 00 01 00 00 00 05 00 00 00 01") + hex("03 02 12 34");

TEST(status_message, registration_carries_the_empty_item_first) {
  const bytes message = written([](auto& out) { kvnd::skm::write_registration(out, unit); });
  // The sixth byte counts items: 04 is the empty item 00 00 plus the three of unit_items.
  EXPECT_EQ(to_hex(message), to_hex(hex("00 49 00 80 00 04 00 00") + unit_items));
}

TEST(status_message, status_update_with_the_position_repeats_the_longitude) {
  const bytes message = written([](auto& out) {
    // The three numbers are signed 32-bit values on the wire. -20000000 becomes FE CE D3 00 in
    // two's complement, 45500000 becomes 02 B6 46 60 and 270000000 becomes 10 17 DF 80.
    kvnd::skm::unit_status status{0x0A0B0C0D, kvnd::skm::vessel_position{-20000000, 45500000, 270000000}};
    kvnd::skm::write_status_update(out, 0xFF, unit, status);
  });
  // The caller's 0xFF lands in the fifth byte, and the count is 05: three unit items, 41 and 42.
  // Item 42 is 16 bytes although the position has three numbers, because the first is written
  // again at the end.
  EXPECT_EQ(to_hex(message), to_hex(hex("00 49 00 80 FF 05") + unit_items + hex("41 08 0A 0B 0C 0D 00 00 00 00") +
                                    hex("42 10 FE CE D3 00 02 B6 46 60 10 17 DF 80 FE CE D3 00")));
}

TEST(status_message, status_update_without_the_position_has_four_items) {
  // With no position, item 42 is left out altogether rather than zeroed, so the count drops to 04.
  // Item 41 keeps its four zero bytes after the number.
  const bytes message = written([](auto& out) { kvnd::skm::write_status_update(out, 1, unit, {7, std::nullopt}); });
  EXPECT_EQ(to_hex(message), to_hex(hex("00 49 00 80 01 04") + unit_items + hex("41 08 00 00 00 07 00 00 00 00")));
}

// Collects event texts by installing itself as the process-wide event sink. The destructor takes
// the sink out again, so no pointer to a dead object remains, and two of these must not overlap.
class recorded_events : public kvnd::event_sink {
 public:
  recorded_events() { kvnd::set_event_sink(this); }
  ~recorded_events() override { kvnd::set_event_sink(nullptr); }
  void write(kvnd::severity, kvnd::category, std::string_view text) override {
    // Both accessors take the lock, so an event may arrive on another thread while the test reads
    // the list.
    std::lock_guard lock(mutex_);
    // The text is only a view, so it is copied before the caller's buffer can go away.
    texts_.emplace_back(text);
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// The fixture has the same name as the class under test, which is why the member needs its kvnd::
// qualifier. Members are destroyed in reverse order, so manager goes before the loop and the
// parameters.
class status_update_manager : public testing::Test {
 protected:
  status_update_manager() { read_factory_defaults(params); }

  kvnd::parameter_set params;
  main_loop loop;
  kvnd::status_update_manager manager;
};

TEST_F(status_update_manager, parameters_must_be_unsigned_numbers) {
  struct parameter_case {
    const char* name;
    const char* value;
    const char* failure;  // nullptr: loads
  };
  const parameter_case cases[] = {
      {"REGISTRATION-THRESHOLD", "3", nullptr},
      {"REGISTRATION-THRESHOLD", "-1",
       "Failed to read parameter 'REGISTRATION-THRESHOLD#0' with error: not an unsigned integer: '-1'"},
      {"PERIODIC-UPDATE-INTERVAL", "5 s",
       "Failed to read parameter 'PERIODIC-UPDATE-INTERVAL#0' with error: not an unsigned integer: '5 s'"},
      {"REGISTRATION-LONG-INTERVAL", "",
       "Failed to read parameter 'REGISTRATION-LONG-INTERVAL#0' with error: not an unsigned integer: ''"},
      {"REGISTRATION-SHORT-INTERVAL", "4294967296",
       "Failed to read parameter 'REGISTRATION-SHORT-INTERVAL#0' with error: not an unsigned integer: '4294967296'"},
      {"REGISTRATION-SHORT-INTERVAL", "4294967295", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // A set layered over the factory defaults: one row overrides one parameter and the other
    // values still come from params.
    kvnd::parameter_set own(&params);
    own.set(c.name, 0, c.value);
    try {
      // The same manager serves all rows, and the last row must load after several failed ones.
      // 4294967295 is the largest 32-bit value; 4294967296 is one more and is refused.
      manager.load({own, true});
      EXPECT_EQ(c.failure, nullptr) << "loaded";
    } catch (const std::exception& failure) {
      // ASSERT stops here with the message of an unexpected failure, before the null pointer is
      // used as the expected text.
      ASSERT_NE(c.failure, nullptr) << failure.what();
      EXPECT_STREQ(failure.what(), c.failure);
    }
  }
}

TEST_F(status_update_manager, a_missing_parameter_fails_the_load) {
  // This set has no parent to fall back on, so the other parameters are truly absent. The message
  // names the first one the load misses.
  kvnd::parameter_set partial;
  partial.set("REGISTRATION-THRESHOLD", 0, "2");
  try {
    manager.load({partial, true});
    ADD_FAILURE() << "loaded without its intervals";
  } catch (const std::exception& failure) {
    EXPECT_STREQ(failure.what(), "parameter not found (PERIODIC-UPDATE-INTERVAL)");
  }
}

TEST_F(status_update_manager, acknowledgement_is_answered_only_while_running) {
  recorded_events events;
  // A lone 80 is the reply when the manager isn't running; an empty reply means the command was
  // accepted.
  EXPECT_EQ(loop.call([] { return dispatch(code::registration_acknowledgement); }), hex("80")) << "before the start";
  loop.call([&] {
    manager.load({params, true});
    manager.start();
  });
  EXPECT_FALSE(manager.registered());
  EXPECT_EQ(loop.call([] { return dispatch(code::registration_acknowledgement); }), bytes{});
  EXPECT_TRUE(manager.registered());
  EXPECT_EQ(loop.call([] { return dispatch(code::registration_acknowledgement); }), bytes{});
  // ElementsAre demands the exact list, so starting the manager must not write an event either.
  EXPECT_THAT(events.texts(), ElementsAre("Registered with SKM")) << "a second acknowledgement changes nothing";

  loop.call([&] { manager.stop(); });
  EXPECT_EQ(loop.call([] { return dispatch(code::registration_acknowledgement); }), hex("80")) << "after the stop";
  loop.call([&] { manager.start(); });
  EXPECT_EQ(loop.call([] { return dispatch(code::registration_acknowledgement); }), bytes{});
  loop.call([&] { manager.stop(); });
  // Still a single entry: neither the stop, the restart nor the acknowledgement after it writes
  // another event.
  EXPECT_THAT(events.texts(), ElementsAre("Registered with SKM"));
}

}  // namespace
