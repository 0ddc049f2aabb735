// The collector against a fleet of simulated units on loopback, writing into
// an SQLite store: what it stores, how it schedules, the alarms it raises
// and clears. Binds the command port: runs in a private network namespace.

#include "fleet/collector/collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "tests/support/eventually.h"
#include "tests/support/scratch_dir.h"
#include "tools/sim/fleet/responder.h"

namespace {

using namespace std::chrono_literals;
using namespace fleet;
using fleet::collector::collector_settings;
using fleet_sim::responder;
using fleet_sim::simulated_unit;
using tarv::testing::eventually;
using tarv::testing::scratch_dir;

// Runs the real collector against fifty simulated units and checks what ends up in the SQLite
// file. The fixture registers the units, then a test either runs single rounds with run(true) or
// calls start() to poll continuously on a second thread. Tests alter a unit through change() and
// wait with eventually() until the store shows the effect. The running collector has a store
// connection of its own, and collector_ tells the test's thread when it can be stopped.
std::uint32_t now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// The cast keeps only the low eight bits, so a unit number above 255 would come back to an address
// already in use.
net::ipv4 address_of(int n) { return net::ipv4(127, 2, 0, static_cast<std::uint8_t>(n)); }

collector_settings quick_settings() {
  collector_settings s;
  s.timing.interval = 1s;
  s.timing.alarm_interval = 1s;
  // The limit also bounds how long a unit that answers again goes unnoticed, and the 30 s waits
  // below rely on that.
  s.timing.longest_backoff = 8s;
  // The 2 is the number of attempts in a poll, so one missed poll shows up as two requests at the
  // simulated unit.
  s.timing.lan = {150ms, 2};
  s.flush_interval = 50ms;
  s.refresh_interval = 1s;
  return s;
}

class collector_test : public testing::Test {
 protected:
  static constexpr int unit_count = 50;

  collector_test() : fleet_(make_units()), store_(dir_.file("fleet.db")) {
    // Units are numbered from 1 and ids_ from 0: unit n has the id ids_[n - 1], so unit 7 is
    // ids_[6].
    for (int n = 1; n <= unit_count; ++n) {
      unit_entry u;
      u.name = "unit-" + std::to_string(n);
      u.group = n % 2 == 0 ? "even" : "odd";
      u.address = address_of(n).to_string();
      u.added = now();
      ids_.push_back(store_.add_unit(u));
    }
  }
  // The thread uses members of this object, so it has to end before they are destroyed. Destroying
  // a std::thread that is still joinable would also terminate the program.
  ~collector_test() override { stop(); }

  static std::vector<simulated_unit> make_units() {
    std::vector<simulated_unit> units;
    for (int n = 1; n <= unit_count; ++n) {
      units.push_back(fleet_sim::make_unit(address_of(n), "unit-" + std::to_string(n), now() - 60, n));
    }
    return units;
  }

  template <class F>
  void change(int n, F&& f) {
    fleet_.with_units([&](std::vector<simulated_unit>&) { f(fleet_.unit_at(address_of(n))); });
  }

  // The collector on its own thread, with its own store connection.
  void start(collector_settings settings = quick_settings()) {
    // settings is captured by value because the parameter is gone once start() returns, while the
    // thread runs on.
    running_ = std::thread([this, settings] {
      store own(dir_.file("fleet.db"));
      fleet::collector::collector c(own, settings);
      // Published before run(), which does not return until it is stopped. The collector lives on
      // this thread's stack, so the pointer is reset before the object goes out of scope.
      collector_ = &c;
      c.run();
      collector_ = nullptr;
    });
    ASSERT_TRUE(eventually([&] { return collector_ != nullptr; }));
  }
  void stop() {
    // The destructor calls this after every test, including those that never started a thread and
    // those that have nothing left to join.
    if (!running_.joinable()) return;
    while (collector_ == nullptr) std::this_thread::sleep_for(1ms);
    collector_.load()->stop();
    // After the join, the collector and its store connection are both gone.
    running_.join();
  }

  std::vector<alarm_record> open_alarms(int n) {
    store reader(dir_.file("fleet.db"));
    // By default the query returns open alarms only. The history check in the silent unit's test
    // has to switch open_only off to see cleared ones.
    alarm_query q;
    q.unit_id = ids_[static_cast<std::size_t>(n - 1)];
    return reader.alarms(q);
  }
  bool has_open(int n, const std::string& kind) {
    // Kept in a local because begin and end must come from the same vector, and each call to
    // open_alarms() returns a new one.
    const auto open = open_alarms(n);
    return std::any_of(open.begin(), open.end(), [&](const alarm_record& a) { return a.kind == kind; });
  }

  responder fleet_;
  // Members are built in the order of declaration, and store_ opens its file in this directory, so
  // dir_ has to come first. On destruction the store then closes before the directory goes.
  scratch_dir dir_;
  store store_;
  std::vector<std::int64_t> ids_;
  std::thread running_;
  // Atomic because the collector's thread writes it while the test's thread reads it. Null means
  // there is no collector to stop.
  std::atomic<fleet::collector::collector*> collector_{nullptr};
};

TEST_F(collector_test, one_round_polls_every_unit_and_stores_what_it_read) {
  change(7, [](simulated_unit& u) {
    editor::tracking_record r;
    r.flags = 1;
    r.time = 1000;
    r.latitude = 49'500'000;
    u.add_track(r);
    u.add_event(now(), 2, 3, "Modem poll failed");
  });
  collector_settings settings = quick_settings();
  settings.concurrency = 8;
  fleet::collector::collector c(store_, settings);
  // run(true) returns after one round, so no thread is needed and the counts can be read straight
  // away.
  c.run(true);
  EXPECT_EQ(c.counts().polls, static_cast<std::uint64_t>(unit_count));
  EXPECT_EQ(c.counts().answered, static_cast<std::uint64_t>(unit_count));
  EXPECT_LE(c.counts().most_at_once, 8u);
  const auto states = store_.states();
  ASSERT_EQ(states.size(), static_cast<std::size_t>(unit_count));
  for (const auto& [id, s] : states) {
    EXPECT_TRUE(s.polled) << id;
    EXPECT_TRUE(s.transmit);
    EXPECT_EQ(s.area, 1);
  }
  const auto seventh = ids_[6];
  EXPECT_EQ(store_.count_positions(seventh), 1);
  event_query q;
  q.unit_id = seventh;
  const auto events = store_.events(q);
  // Each simulated unit starts with one event and this one was given another. The newest comes
  // first.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].text, "Modem poll failed");
  EXPECT_EQ(store_.decisions(seventh, 10).size(), 1u);
  EXPECT_TRUE(store_.alarms({}).empty());
}

TEST_F(collector_test, a_second_round_adds_nothing_twice) {
  // Each round uses a new collector object, so the second can learn what was already read only
  // from the store.
  fleet::collector::collector(store_, quick_settings()).run(true);
  change(3, [](simulated_unit& u) { u.add_event(now(), 4, 0, "Configuration saved."); });
  fleet::collector::collector(store_, quick_settings()).run(true);
  event_query q;
  q.unit_id = ids_[2];
  EXPECT_EQ(store_.events(q).size(), 2u);
  EXPECT_EQ(store_.events({}).size(), static_cast<std::size_t>(unit_count) + 1);
}

TEST_F(collector_test, a_silent_unit_is_alarmed_after_three_misses_polled_less_and_cleared_when_it_answers) {
  start();
  // Every unit must have answered once before one falls silent, so that the test starts from a
  // settled fleet.
  ASSERT_TRUE(eventually([&] { return store_.states().size() == unit_count; }, 20s));
  change(5, [](simulated_unit& u) { u.silent = true; });
  ASSERT_TRUE(eventually([&] { return has_open(5, "silent"); }, 30s));
  EXPECT_FALSE(has_open(6, "silent"));
  // Backed off: once silent, 2, 4, then 8 s between polls of two attempts
  // each, where an answering unit is polled every second.
  std::uint64_t before = 0, after = 0;
  change(5, [&](simulated_unit& u) { before = u.requests; });
  std::this_thread::sleep_for(5s);
  change(5, [&](simulated_unit& u) { after = u.requests; });
  // Four requests are two polls of two attempts. With gaps of 2, 4 and 8 s, a window of 5 s holds
  // no more than two polls, where an unchanged pace would make about five.
  EXPECT_LE(after - before, 4u);
  change(5, [](simulated_unit& u) { u.silent = false; });
  ASSERT_TRUE(eventually([&] { return !has_open(5, "silent"); }, 30s));
  store reader(dir_.file("fleet.db"));
  alarm_query all;
  all.open_only = false;
  all.unit_id = ids_[4];
  const auto history = reader.alarms(all);
  // One row for the whole episode: further misses add no alarm, and clearing fills in the time on
  // the same row.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].kind, "silent");
  ASSERT_TRUE(history[0].cleared);
  EXPECT_GE(*history[0].cleared, history[0].raised);
}

TEST_F(collector_test, a_blocked_antenna_raises_an_alarm_that_clears_when_it_tracks_again) {
  start();
  change(9, [](simulated_unit& u) {
    u.text.transmit = false;
    u.text.reason = "acu blockage";
  });
  change(10, [](simulated_unit& u) {
    u.text.transmit = false;
    u.text.reason = "coordinated area";
    // The severity 1 given here raises a major alarm, while the event of severity 2 in the first
    // test raised none.
    u.add_event(now(), 1, 1, "Handoff failed to [2(1)] Europe East");
  });
  ASSERT_TRUE(eventually([&] { return has_open(9, "blockage"); }, 20s));
  ASSERT_TRUE(eventually([&] { return has_open(10, "transmit-inhibited") && has_open(10, "event"); }, 20s));
  const auto inhibited = open_alarms(10);
  // The loop would pass on an empty list, but the wait above has already shown that both kinds are
  // there.
  for (const auto& a : inhibited) {
    if (a.kind == "transmit-inhibited") {
      EXPECT_EQ(a.text, "transmission inhibited: coordinated area");
      EXPECT_EQ(a.severity, alarm_severity::warning);
    }
    if (a.kind == "event") {
      EXPECT_EQ(a.severity, alarm_severity::major);
    }
  }
  change(9, [](simulated_unit& u) {
    u.text.transmit = true;
    u.text.reason = "";
  });
  ASSERT_TRUE(eventually([&] { return !has_open(9, "blockage"); }, 20s));
  EXPECT_TRUE(has_open(10, "event")) << "an event's alarm waits for its acknowledgement";
}

TEST_F(collector_test, two_collectors_with_a_share_each_poll_every_unit_once) {
  collector_settings first = quick_settings(), second = quick_settings();
  first.share = 1;
  first.shares = 2;
  second.share = 2;
  second.shares = 2;
  // The two collectors run at the same time on different threads, so each gets its own connection
  // to the file.
  store other(dir_.file("fleet.db"));
  fleet::collector::collector a(store_, first), b(other, second);
  std::thread one([&] { a.run(true); });
  b.run(true);
  // The first collector's counts may be read only after its thread has ended.
  one.join();
  // Fifty polls in total and fifty stored states together show that no unit was polled twice or
  // left out.
  EXPECT_EQ(a.counts().polls + b.counts().polls, static_cast<std::uint64_t>(unit_count));
  EXPECT_EQ(a.counts().polls, static_cast<std::uint64_t>(unit_count / 2));
  EXPECT_EQ(store_.states().size(), static_cast<std::size_t>(unit_count));
}

}  // namespace
