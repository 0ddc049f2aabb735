// A timed call on the daemon's timer and main queue: it runs once after its
// delay, and once cancelled, or once its owner is gone, it never runs, even
// when the timer thread was handing it over at that moment.

#include "daemon/core/timed_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "tests/support/main_loop.h"

namespace {

using namespace std::chrono_literals;
using tarv::testing::eventually;
using tarv::testing::main_loop;

struct owner {
  explicit owner(std::atomic<int>& count) : count(count) {}
  void fire() { ++count; }

  std::atomic<int>& count;
  kvnd::timed_call<owner, &owner::fire> call{*this};
};

// Waits until everything the timer posted before `delay` from now has run.
void drain(main_loop& loop, std::chrono::milliseconds delay = 50ms) {
  std::atomic<bool> done = false;
  loop.call(
      [&] { kvnd::timers().schedule_after(kvnd::main_queue(), kvnd::make_one_use([&] { done = true; }), delay); });
  ASSERT_TRUE(eventually([&] { return done.load(); }));
}

class timed_call_test : public testing::Test {
 protected:
  main_loop loop;
  std::atomic<int> count = 0;
};

TEST_F(timed_call_test, runs_once_after_its_delay) {
  owner o(count);
  loop.call([&] { o.call.schedule_after(10ms); });
  EXPECT_TRUE(eventually([&] { return count == 1; }));
  EXPECT_FALSE(loop.call([&] { return o.call.pending(); }));
  drain(loop);
  EXPECT_EQ(count, 1);
}

TEST_F(timed_call_test, scheduling_again_replaces_the_pending_call) {
  owner o(count);
  loop.call([&] {
    o.call.schedule_after(10ms);
    o.call.schedule_after(20ms);
    EXPECT_TRUE(o.call.pending());
  });
  drain(loop, 60ms);
  EXPECT_EQ(count, 1);
}

TEST_F(timed_call_test, a_cancelled_call_never_runs) {
  owner o(count);
  loop.call([&] {
    o.call.schedule_after(10ms);
    o.call.cancel();
    EXPECT_FALSE(o.call.pending());
  });
  drain(loop);
  EXPECT_EQ(count, 0);
}

TEST_F(timed_call_test, the_owner_going_drops_its_call) {
  auto o = std::make_unique<owner>(count);
  loop.call([&] {
    o->call.schedule_after(10ms);
    o.reset();
  });
  drain(loop);
  EXPECT_EQ(count, 0);
}

TEST_F(timed_call_test, cancelling_while_the_timer_hands_the_call_over_is_safe) {
  loop.call([&] {
    for (int i = 0; i < 2000; ++i) {
      auto o = std::make_unique<owner>(count);
      o->call.schedule_after(0ms);
      // Give the timer thread a varying head start.
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 100);
      while (std::chrono::steady_clock::now() < until) {
      }
      o.reset();
    }
  });
  drain(loop);
  EXPECT_EQ(count, 0);
}

}  // namespace
