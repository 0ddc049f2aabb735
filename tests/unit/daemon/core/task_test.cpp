// Tasks on the daemon's main queue: values and failures pass from a task to
// the one that awaits it; serial tasks run one at a time in the order they
// were added while other work runs between their waits; a task dropped
// where it waits is destroyed there and never goes on.

#include "daemon/core/task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "daemon/core/own_thread.h"
#include "daemon/core/serial_tasks.h"
#include "tests/support/main_loop.h"
#include "tests/support/run_task.h"

namespace {

using namespace std::chrono_literals;
using tarv::testing::eventually;
using tarv::testing::main_loop;
using tarv::testing::run_task;

// A wait on a thread of its own until open is set (at most 10 s).
kvnd::task<int> wait_for(std::shared_ptr<std::atomic<bool>> open, int value) {
  kvnd::on_own_thread gate([open, value] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!*open && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return value;
  });
  const int got = co_await gate;
  co_return got;
}

kvnd::task<int> sum_of_two_waits() {
  auto open = std::make_shared<std::atomic<bool>>(true);
  const int first = co_await wait_for(open, 20);
  const int second = co_await wait_for(open, 22);
  co_return first + second;
}

kvnd::task<> failing_after_a_wait() {
  auto open = std::make_shared<std::atomic<bool>>(true);
  co_await wait_for(open, 1);
  throw std::runtime_error("the device said no");
}

kvnd::task<std::string> catching() {
  std::string caught;
  try {
    co_await failing_after_a_wait();
  } catch (const std::runtime_error& failure) {
    caught = failure.what();
  }
  co_return caught;
}

// Counts its live instances: a frame destroyed where it waits destroys it.
struct marker {
  explicit marker(std::atomic<int>& live) : live(live) { ++live; }
  ~marker() { --live; }
  std::atomic<int>& live;
};

class task_test : public testing::Test {
 protected:
  main_loop loop;
};

TEST_F(task_test, values_and_failures_pass_to_the_awaiting_task) {
  EXPECT_EQ(run_task(loop, sum_of_two_waits()), 42);
  EXPECT_EQ(run_task(loop, catching()), "the device said no");
  EXPECT_THAT([&] { run_task(loop, failing_after_a_wait()); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("the device said no")));
}

TEST_F(task_test, serial_tasks_run_one_at_a_time_in_order_and_others_work_between_their_waits) {
  std::vector<std::string> steps;  // main thread
  auto job = [&](std::string name, std::shared_ptr<std::atomic<bool>> open) -> kvnd::task<> {
    steps.push_back(name + " begins");
    co_await wait_for(open, 0);
    steps.push_back(name + " ends");
  };
  auto first = std::make_shared<std::atomic<bool>>(false);
  auto second = std::make_shared<std::atomic<bool>>(true);
  kvnd::serial_tasks tasks;
  loop.call([&] {
    tasks.add(job("first", first));
    tasks.add(job("second", second));
  });
  // The first waits: the queue serves other work, the second has not begun.
  loop.call([&] { steps.push_back("other work"); });
  *first = true;
  ASSERT_TRUE(eventually([&] { return loop.call([&] { return !tasks.busy(); }); }));
  EXPECT_THAT(loop.call([&] { return steps; }),
              testing::ElementsAre("first begins", "other work", "first ends", "second begins", "second ends"));
}

TEST_F(task_test, a_cleared_task_is_destroyed_where_it_waits_and_never_goes_on) {
  std::atomic<int> live = 0;
  std::atomic<bool> went_on = false;
  auto open = std::make_shared<std::atomic<bool>>(false);
  auto job = [&]() -> kvnd::task<> {
    const marker held(live);
    co_await wait_for(open, 0);
    went_on = true;
  };
  kvnd::serial_tasks tasks;
  loop.call([&] {
    tasks.add(job());
    tasks.add(job());
  });
  EXPECT_EQ(live, 1) << "the second has not begun";
  loop.call([&] { tasks.clear(); });
  EXPECT_EQ(live, 0);
  EXPECT_FALSE(loop.call([&] { return tasks.busy(); }));
  *open = true;  // the thread ends; what it returns goes nowhere
  ASSERT_TRUE(eventually([&] { return open.use_count() == 1; })) << "the thread did not end";
  loop.call([] {});  // after what the thread queued
  EXPECT_FALSE(went_on);
}

}  // namespace
