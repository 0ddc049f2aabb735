#pragma once
// The main work queue: items run one after another on the thread that called
// run(). post() and remove() may be called from any thread.
//
// post() wakes the running loop only when it sleeps: a post while an item
// runs, or while the loop waits awake (stay_awake), costs no system call. The thread that runs the queue asks for short
// scheduler slices (core/short_slices.h).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "daemon/core/work.h"

namespace kvnd {

class work_queue {
 public:
  work_queue() = default;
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
  // When the queue next runs out of items, it waits awake for a moment before
  // it sleeps: for an item that is likely to follow soon (the next request of
  // a peer that has just had its reply).
  void stay_awake();
  // Whether the calling thread may touch what the queue's items own: the
  // thread in run() while it runs, any thread while no thread runs it. Any
  // thread.
  bool on_queue_thread() const;

 private:
  // Waits for a post, a stop or the idle wake-up, with the lock held (awake
  // for a moment first, when asked to).
  void wait_for_work(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<work*> items_;
  std::atomic<bool> has_items_ = false;  // !items_.empty(), for the awake wait
  std::atomic<bool> stay_awake_ = false;
  bool sleeping_ = false;  // run() waits on ready_: post() must wake it
  bool running_ = false;
  bool stop_requested_ = false;
  std::atomic<std::thread::id> runner_{};  // the thread in run(), or none
};

// The daemon's one main queue.
work_queue& main_queue();

}  // namespace kvnd
