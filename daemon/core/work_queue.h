#pragma once
// The main work queue: items run one after another on the thread that called
// run(). post() and remove() may be called from any thread.
//
// post() wakes the running loop only when it sleeps: a post while an item
// runs costs no system call. The thread that runs the queue asks for short
// scheduler slices (core/short_slices.h).
//
// A descriptor can also be watched by the queue itself (watch()): while the
// queue has nothing to run its thread sleeps in poll() on those descriptors
// and on its wake-up descriptor, so that a datagram for the queue wakes this
// thread alone, as a plain server's read would (measured on loopback, a
// server waiting in poll() answers about as soon as one blocked in its read,
// one waiting in epoll some per cent later); a busy queue looks at them
// between items every few milliseconds. It never waits awake.

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "daemon/core/work.h"

namespace kvnd {

class work_queue {
 public:
  work_queue();
  work_queue(const work_queue&) = delete;
  work_queue& operator=(const work_queue&) = delete;
  // Releases items that never ran.
  ~work_queue();

  // Appends item and wakes the running loop. Any thread.
  void post(work& item);
  // Erases the first queued occurrence of item. Any thread.
  bool remove(work& item);
  // Runs items until stop(). An exception from an item leaves the loop (the
  // item is released first).
  void run();
  // Ends run() after the item in progress. Any thread.
  void stop();

  // Queues item once fd is readable (or fails). One-shot: the item calls
  // watch() again for the next time. Any thread; a descriptor is watched
  // once at a time.
  void watch(int fd, work& item);
  // Once it returns, the watch's item is either queued already or will not
  // be: the caller may remove it from the queue and close the descriptor.
  void unwatch(int fd);
  // Whether the calling thread may touch what the queue's items own: the
  // thread in run() while it runs, any thread while no thread runs it. Any
  // thread.
  bool on_queue_thread() const;

 private:
  struct direct_watch {
    int fd;
    work* item;
    std::uint64_t stamp;  // which watch of the descriptor a poll result belongs to
  };

  // Waits for a post, a stop, a watched descriptor or the idle wake-up, with
  // the lock held around it.
  void wait_for_work(std::unique_lock<std::mutex>& lock);
  // Queues the items of the watched descriptors that poll() finds ready
  // (timeout_ms 0: without waiting). Under the lock, released around poll().
  void poll_watches(std::unique_lock<std::mutex>& lock, int timeout_ms);
  void wake();

  std::mutex mutex_;
  std::deque<work*> items_;
  std::vector<direct_watch> watches_;
  std::uint64_t stamp_ = 0;
  // poll()'s descriptors and the stamps of their watches; the queue's thread
  // only, kept to save an allocation a wait.
  std::vector<struct pollfd> poll_fds_;
  std::vector<std::uint64_t> poll_stamps_;
  std::int64_t watches_polled_ns_ = 0;  // coarse clock, when a busy queue last looked
  int wake_fd_ = -1;                    // an eventfd
  bool sleeping_ = false;               // run() waits in poll(): post() must wake it
  bool running_ = false;
  bool stop_requested_ = false;
  std::atomic<std::thread::id> runner_{};  // the thread in run(), or none
};

// The daemon's one main queue.
work_queue& main_queue();

}  // namespace kvnd
