// The main queue, the timer service and the descriptor watcher, each on
// private instances with a queue run on a thread of the test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "daemon/core/io_watcher.h"
#include "daemon/core/timer_service.h"
#include "daemon/core/work_queue.h"
#include "tests/support/main_loop.h"

namespace {

using namespace std::chrono_literals;
using tarv::testing::eventually;

// Records the names of the items that ran, in order.
class journal {
 public:
  // Called on the queue's thread while the test reads the names on its own, hence the lock.
  void add(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
  }
  // Returns a copy, so the caller can compare it without holding the lock while further items are
  // added.
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }
  std::size_t size() const { return names().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

// Being reusable, it is not deleted by the queue, so tests keep it on the stack and post it more
// than once. It must then live until its last queued run is over, which is why the tests wait for
// the log to fill before they return.
class recording_work : public kvnd::reusable_work {
 public:
  recording_work(journal& log, std::string name) : log_(log), name_(std::move(name)) {}
  void run() override { log_.add(name_); }

 private:
  journal& log_;
  std::string name_;
};

// A queue running on its own thread for the length of a test.
class running_queue {
 public:
  // The thread starts inside the initializer and uses the queue at once, so queue has to be
  // declared before thread_. The destructor stops the loop before it joins; without the stop the
  // join would not return, and without the join destroying the thread would end the process.
  running_queue() : thread_([this] { queue.run(); }) {}
  ~running_queue() {
    queue.stop();
    thread_.join();
  }
  kvnd::work_queue queue;

 private:
  std::thread thread_;
};

TEST(work_queue, post_from_another_thread_wakes_the_idle_queue) {
  running_queue q;
  journal log;
  recording_work item(log, "item");
  std::this_thread::sleep_for(20ms);  // let the queue fall asleep on its hour-long wait
  const auto posted = std::chrono::steady_clock::now();
  q.queue.post(item);
  ASSERT_TRUE(eventually([&] { return log.size() == 1; }));
  // One second is far below the hour-long wait, so a pass means that the post woke the queue and
  // not that the wait ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - posted, 1s);
}

// A descriptor the queue watches itself: its item runs once it is
// readable, once a watch; an idle queue sleeps until then, a queue that is
// never idle still gets to it; unwatched, it never runs.
TEST(work_queue, watched_descriptors_queue_their_items_once_ready) {
  int pair[2];
  // Datagrams keep each one-byte write a message of its own, and the non-blocking mode lets the
  // read loop in run() end on an empty socket instead of holding up the queue's thread.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, pair), 0);
  running_queue q;
  kvnd::work_queue& queue = q.queue;
  std::atomic<int> ran{0};
  struct reader : kvnd::reusable_work {
    int fd;
    std::atomic<int>& ran;
    kvnd::work_queue& queue;
    // Once the queue has the item, this is touched on the queue's thread only, in run() and in the
    // one-use item further down, so it needs no atomic.
    bool again = true;
    reader(int f, std::atomic<int>& r, kvnd::work_queue& w) : fd(f), ran(r), queue(w) {}
    void run() override {
      char byte;
      while (::read(fd, &byte, 1) == 1) ++ran;
      // A watch is good for one run, so the item arms itself again, after it has read the socket
      // empty.
      if (again) queue.watch(fd, *this);
    }
  } item(pair[0], ran, queue);
  queue.watch(pair[0], item);
  // Each round waits for its own datagram before the next is sent, so at most one is under way.
  // The pause is round % 8 * 15 us: round 8 writes at once, round 9 after 15 us and round 15 after
  // 105 us.
  for (int round = 1; round <= 200; ++round) {
    // The next datagram at once, or up to about 100 us later, while the
    // queue is busy with the item before or already asleep.
    std::this_thread::sleep_for(std::chrono::microseconds(round % 8 * 15));
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    ASSERT_TRUE(eventually([&] { return ran.load() == round; })) << "round " << round;
  }
  std::this_thread::sleep_for(20ms);  // asleep on its hour-long wait
  ASSERT_EQ(::write(pair[1], "x", 1), 1);
  ASSERT_TRUE(eventually([&] { return ran.load() == 201; }));

  // A queue that always has an item to run still reads the descriptor.
  std::atomic<bool> busy{true};
  // Posts itself again from its own run, so the queue has no idle moment in which it would sleep
  // on the descriptor. Once busy is false it runs out by itself.
  struct spinner : kvnd::reusable_work {
    std::atomic<bool>& busy;
    kvnd::work_queue& queue;
    spinner(std::atomic<bool>& b, kvnd::work_queue& w) : busy(b), queue(w) {}
    void run() override {
      std::this_thread::sleep_for(100us);
      if (busy) queue.post(*this);
    }
  } always(busy, queue);
  queue.post(always);
  ASSERT_EQ(::write(pair[1], "x", 1), 1);
  ASSERT_TRUE(eventually([&] { return ran.load() == 202; }));
  busy = false;

  // Unwatched, the item does not run, however readable the descriptor.
  std::atomic<bool> unwatched{false};
  // Done on the queue's thread, so it cannot fall in the middle of a run of the item. Clearing
  // again first keeps a run that is still to come from arming the watch anew.
  queue.post(kvnd::make_one_use([&] {
    item.again = false;
    queue.unwatch(pair[0]);
    unwatched = true;
  }));
  ASSERT_TRUE(eventually([&] { return unwatched.load(); }));
  ASSERT_EQ(::write(pair[1], "x", 1), 1);
  std::atomic<bool> after{false};
  std::this_thread::sleep_for(20ms);
  // Queued 20 ms after the write, this shows that the queue kept working past the readable
  // descriptor; the count must still be 202, that is 200 rounds, one write to the sleeping queue
  // and one to the busy one.
  queue.post(kvnd::make_one_use([&] { after = true; }));
  ASSERT_TRUE(eventually([&] { return after.load(); }));
  EXPECT_EQ(ran.load(), 202);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(work_queue, one_use_items_are_deleted_reusable_items_are_not) {
  // Static because the member functions of a local class cannot use the automatic variables of the
  // function around it; it is set back to 0 below so that a repeated run starts afresh.
  static std::atomic<int> destroyed{0};
  struct counted : kvnd::work {
    ~counted() override { ++destroyed; }
    void run() override {}
  };
  struct counted_member : kvnd::reusable_work {
    ~counted_member() override { ++destroyed; }
    void run() override { ++runs; }
    std::atomic<int> runs{0};
  };
  destroyed = 0;
  // Declared outside the inner block because its own destructor counts too: it must not run before
  // the last check.
  counted_member member;
  {
    running_queue q;
    q.queue.post(*new counted);
    q.queue.post(member);
    q.queue.post(member);
    // The one-use item was posted first, so once the member has run twice it has been run and
    // deleted, and the count is exactly 1.
    ASSERT_TRUE(eventually([&] { return member.runs == 2; }));
    EXPECT_EQ(destroyed, 1);
  }
  // This queue lives to the end of the test, so the item it owns is not released before the
  // checks; the second destruction counted below comes from the queue named gone alone.
  kvnd::work_queue never_run;
  never_run.post(*new counted);
  never_run.post(member);
  EXPECT_EQ(destroyed, 1);
  // Queued one-use items that never ran are released with the queue.
  {
    kvnd::work_queue gone;
    gone.post(*new counted);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(work_queue, remove_takes_the_first_queued_occurrence) {
  kvnd::work_queue queue;
  journal log;
  recording_work a(log, "a"), b(log, "b");
  queue.post(a);
  queue.post(b);
  queue.post(a);
  // The queue holds a, b, a. The first two calls take one entry of a each and leave b; the third
  // finds none and returns false.
  EXPECT_TRUE(queue.remove(a));
  EXPECT_TRUE(queue.remove(a));
  EXPECT_FALSE(queue.remove(a));
  // Posted last, so whatever is left in the queue runs before it; run() then returns on the test's
  // own thread.
  queue.post(kvnd::make_one_use([&] { queue.stop(); }));
  queue.run();
  EXPECT_THAT(log.names(), testing::ElementsAre("b"));
}

TEST(work_queue, failure_of_an_item_leaves_the_loop) {
  kvnd::work_queue queue;
  journal log;
  recording_work after(log, "after");
  queue.post(kvnd::make_one_use([] { throw std::runtime_error("boom"); }));
  queue.post(after);
  // The exception comes out of run() on the calling thread, before the next item gets its turn.
  EXPECT_THROW(queue.run(), std::runtime_error);
  EXPECT_TRUE(log.names().empty());
  // The item behind the failing one is still queued for the next run.
  queue.post(kvnd::make_one_use([&] { queue.stop(); }));
  // The same queue can be run again after a failure: it goes on with the item left behind, then
  // reaches the one that stops it.
  queue.run();
  EXPECT_THAT(log.names(), testing::ElementsAre("after"));
}

class timers : public testing::Test {
 protected:
  timers() { service.start(); }
  // Declared before the service, so it is destroyed after it and the service has a live queue to
  // post to for as long as it exists.
  running_queue q;
  kvnd::timer_service service;
  journal log;
};

TEST_F(timers, equal_due_times_are_posted_in_scheduling_order) {
  recording_work a(log, "a"), b(log, "b"), c(log, "c"), d(log, "d");
  // One time point is shared by c, a and b, so that they are truly equal; d is scheduled before b
  // but is due 1 ms later and must come last.
  const auto due = kvnd::timer_service::clock::now() + 50ms;
  service.schedule_at(q.queue, c, due);
  service.schedule_at(q.queue, a, due);
  service.schedule_at(q.queue, d, due + 1ms);
  service.schedule_at(q.queue, b, due);
  ASSERT_TRUE(eventually([&] { return log.size() == 4; }));
  EXPECT_THAT(log.names(), testing::ElementsAre("c", "a", "b", "d"));
}

TEST_F(timers, rescheduling_replaces_the_pending_entry) {
  recording_work item(log, "item"), marker(log, "marker");
  // The result tells whether the item was new to the timer: true here, false below where the
  // pending entry is replaced.
  EXPECT_TRUE(service.schedule_after(q.queue, item, 1h));
  EXPECT_FALSE(service.schedule_after(q.queue, item, 10ms));
  // Due 50 ms after the item's new time, so the expected order holds only if the item ran on the
  // 10 ms entry.
  service.schedule_after(q.queue, marker, 60ms);
  ASSERT_TRUE(eventually([&] { return log.size() == 2; }));
  EXPECT_THAT(log.names(), testing::ElementsAre("item", "marker"));
  EXPECT_FALSE(service.cancel(item)) << "the hour-long entry survived the re-schedule";
}

TEST_F(timers, cancelled_item_is_never_posted) {
  recording_work cancelled(log, "cancelled"), marker(log, "marker");
  service.schedule_after(q.queue, cancelled, 20ms);
  // Due 60 ms after the cancelled item would have been, so once the marker is logged the other has
  // had its chance to run.
  service.schedule_after(q.queue, marker, 80ms);
  EXPECT_TRUE(service.cancel(cancelled));
  EXPECT_FALSE(service.cancel(cancelled));
  ASSERT_TRUE(eventually([&] { return log.size() == 1; }));
  EXPECT_THAT(log.names(), testing::ElementsAre("marker"));
}

class pipe_pair {
 public:
  // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be used in
  // a constructor.
  pipe_pair() { EXPECT_EQ(::pipe(ends_), 0); }
  ~pipe_pair() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int read_end() const { return ends_[0]; }
  // The byte is not read by any test here, so the read end stays readable from then on.
  void poke() { EXPECT_EQ(::write(ends_[1], "x", 1), 1); }

 private:
  int ends_[2];
};

class watcher : public testing::Test {
 protected:
  watcher() : watch(q.queue) { watch.start(); }
  // Declared before watch, which takes a reference to its queue on construction and posts to it
  // until destroyed.
  running_queue q;
  kvnd::io_watcher watch;
  journal log;
};

TEST_F(watcher, a_watch_fires_once_until_it_is_armed_again) {
  pipe_pair first, second;
  recording_work first_ready(log, "first"), second_ready(log, "second");
  watch.watch(first.read_end(), kvnd::io_watcher::direction::readable, first_ready);
  first.poke();
  ASSERT_TRUE(eventually([&] { return log.size() == 1; }));

  // Still readable, but the watch is gone: only the second descriptor fires.
  watch.watch(second.read_end(), kvnd::io_watcher::direction::readable, second_ready);
  second.poke();
  ASSERT_TRUE(eventually([&] { return log.size() == 2; }));
  EXPECT_THAT(log.names(), testing::ElementsAre("first", "second"));

  // No new write is needed: the byte from the first poke is still in the pipe, so arming the watch
  // is enough to make it fire.
  watch.watch(first.read_end(), kvnd::io_watcher::direction::readable, first_ready);
  ASSERT_TRUE(eventually([&] { return log.size() == 3; }));
  EXPECT_EQ(log.names().back(), "first");
}

TEST_F(watcher, one_watch_per_descriptor_and_direction) {
  pipe_pair p;
  recording_work item(log, "item");
  watch.watch(p.read_end(), kvnd::io_watcher::direction::readable, item);
  try {
    // The pipe is empty, so the first watch has not fired and still holds the descriptor. The
    // refused call leaves it in place, as the successful unwatch below shows.
    watch.watch(p.read_end(), kvnd::io_watcher::direction::readable, item);
    FAIL() << "second watch accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "multicommand handler already registered!");
  }
  // The other direction counts as a watch of its own, accepted beside the readable one and taken
  // off separately.
  watch.watch(p.read_end(), kvnd::io_watcher::direction::exceptional, item);
  EXPECT_TRUE(watch.unwatch(p.read_end(), kvnd::io_watcher::direction::readable));
  EXPECT_FALSE(watch.unwatch(p.read_end(), kvnd::io_watcher::direction::readable));
  EXPECT_TRUE(watch.unwatch(p.read_end(), kvnd::io_watcher::direction::exceptional));
}

TEST_F(watcher, unwatched_descriptor_does_not_fire) {
  pipe_pair watched, unwatched_pipe;
  recording_work gone(log, "gone"), marker(log, "marker");
  watch.watch(unwatched_pipe.read_end(), kvnd::io_watcher::direction::readable, gone);
  // Taken off before the pipe has any data, so no event can have been queued for it already.
  watch.unwatch(unwatched_pipe.read_end(), kvnd::io_watcher::direction::readable);
  unwatched_pipe.poke();
  watch.watch(watched.read_end(), kvnd::io_watcher::direction::readable, marker);
  watched.poke();
  ASSERT_TRUE(eventually([&] { return log.size() == 1; }));
  EXPECT_THAT(log.names(), testing::ElementsAre("marker"));
}

TEST_F(watcher, a_descriptor_watched_both_ways_fires_each_way_once) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
  pipe_pair marker_pipe;
  recording_work readable(log, "readable"), writable(log, "writable"), marker(log, "marker");
  watch.watch(pair[0], kvnd::io_watcher::direction::readable, readable);
  watch.watch(pair[0], kvnd::io_watcher::direction::writable, writable);
  // Writable at once; readable only once something arrives, although the
  // writable watch that fired first shared the descriptor with it.
  ASSERT_TRUE(eventually([&] { return log.size() == 1; }));
  // The marker's event reaches the log after the writable one, which shows that the watcher went
  // on working while the readable watch stayed quiet.
  watch.watch(marker_pipe.read_end(), kvnd::io_watcher::direction::readable, marker);
  marker_pipe.poke();
  ASSERT_TRUE(eventually([&] { return log.size() == 2; }));
  EXPECT_THAT(log.names(), testing::ElementsAre("writable", "marker"));
  ASSERT_EQ(::send(pair[1], "x", 1, 0), 1);
  ASSERT_TRUE(eventually([&] { return log.size() == 3; }));
  EXPECT_EQ(log.names().back(), "readable");
  // The watch was used up when it fired, so there is nothing left to take off.
  EXPECT_FALSE(watch.unwatch(pair[0], kvnd::io_watcher::direction::readable));
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(watcher, a_number_closed_and_opened_anew_is_watched_for_its_new_descriptor) {
  // Bare arrays and not pipe_pair, because the test replaces one of the descriptors and closes
  // them itself.
  int old_pipe[2], new_pipe[2];
  ASSERT_EQ(::pipe(old_pipe), 0);
  ASSERT_EQ(::pipe(new_pipe), 0);
  recording_work old_ready(log, "old"), new_ready(log, "new"), marker(log, "marker");
  const int number = old_pipe[0];
  watch.watch(number, kvnd::io_watcher::direction::readable, old_ready);
  ASSERT_EQ(::write(old_pipe[1], "x", 1), 1);
  ASSERT_TRUE(eventually([&] { return log.size() == 1; }));
  // The number now names the new, empty pipe: no event until it has data.
  ASSERT_EQ(::dup2(new_pipe[0], number), number);
  // Accepted because the first watch on this number was used up by firing; otherwise it would be
  // refused as a second one.
  watch.watch(number, kvnd::io_watcher::direction::readable, new_ready);
  pipe_pair marker_pipe;
  // Fires before anything is written to the new pipe, so the old pipe's unread byte is shown not
  // to count for the number any more.
  watch.watch(marker_pipe.read_end(), kvnd::io_watcher::direction::readable, marker);
  marker_pipe.poke();
  ASSERT_TRUE(eventually([&] { return log.size() == 2; }));
  ASSERT_EQ(::write(new_pipe[1], "y", 1), 1);
  ASSERT_TRUE(eventually([&] { return log.size() == 3; }));
  EXPECT_THAT(log.names(), testing::ElementsAre("old", "marker", "new"));
  // The number stands for old_pipe[0] too, so that one is not listed again; new_pipe[0] is a
  // separate descriptor for the same pipe and needs its own close.
  for (int fd : {number, old_pipe[1], new_pipe[0], new_pipe[1]}) ::close(fd);
}

TEST(watcher_start, watches_made_before_the_start_fire_after_it) {
  running_queue q;
  journal log;
  pipe_pair p;
  recording_work item(log, "item");
  // Made here and not by the fixture, whose constructor starts its watcher at once; the pipe is
  // already readable when this one starts.
  kvnd::io_watcher early(q.queue);
  early.watch(p.read_end(), kvnd::io_watcher::direction::readable, item);
  p.poke();
  early.start();
  ASSERT_TRUE(eventually([&] { return log.size() == 1; }));
  early.stop();
}

}  // namespace
