#pragma once
// Posts work items to a queue when their time has come, on the monotonic
// clock. The timer only posts: the item runs later, on the queue's thread, in
// queue order. A work item has at most one pending entry. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

class timer_service {
 public:
  using clock = std::chrono::steady_clock;

  timer_service() = default;
  timer_service(const timer_service&) = delete;
  timer_service& operator=(const timer_service&) = delete;
  // Stops the thread and releases items that were never posted.
  ~timer_service();

  // Replaces any pending entry of item. Returns true if there was none.
  // Entries with equal due times are posted in the order they were scheduled.
  bool schedule_after(work_queue& queue, work& item, clock::duration delay);
  bool schedule_at(work_queue& queue, work& item, clock::time_point due);
  // Removes item's pending entry; returns whether there was one.
  bool cancel(work& item);

  void start();
  void stop();

 private:
  struct entry {
    work_queue* queue;
    work* item;
    clock::time_point due;
  };

  void loop();
  bool erase_entry_of(work& item);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<entry> entries_;
  bool running_ = false;
  std::thread thread_;
};

// The daemon's one timer service.
timer_service& timers();

}  // namespace kvnd
