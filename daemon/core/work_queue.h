#pragma once
// The main work queue: items run one after another on the thread that called
// run(). post() and remove() may be called from any thread.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/work.h"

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

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<work*> items_;
  bool running_ = false;
  bool stop_requested_ = false;
};

// The daemon's one main queue.
work_queue& main_queue();

}  // namespace kvnd
