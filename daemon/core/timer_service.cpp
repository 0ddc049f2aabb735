#include "daemon/core/timer_service.h"

#include <algorithm>

namespace kvnd {

timer_service::~timer_service() {
  stop();
  for (const entry& pending : entries_) pending.item->release();
}

bool timer_service::erase_entry_of(work& item) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.item == &item; });
  if (found == entries_.end()) return false;
  entries_.erase(found);
  return true;
}

bool timer_service::schedule_after(work_queue& queue, work& item, clock::duration delay) {
  return schedule_at(queue, item, clock::now() + delay);
}

bool timer_service::schedule_at(work_queue& queue, work& item, clock::time_point due) {
  bool was_new;
  bool earliest;
  {
    std::lock_guard lock(mutex_);
    was_new = !erase_entry_of(item);
    const auto later = std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.due > due; });
    const auto inserted = entries_.insert(later, entry{&queue, &item, due});
    earliest = inserted == entries_.begin();
  }
  // The thread sleeps until the earliest entry at the latest: only a new
  // earliest one needs it awake (an entry that moved later wakes it early,
  // which is harmless).
  if (earliest) changed_.notify_one();
  return was_new;
}

bool timer_service::cancel(work& item) {
  std::lock_guard lock(mutex_);
  return erase_entry_of(item);
}

void timer_service::start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  thread_ = std::thread([this] { loop(); });
}

void timer_service::stop() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  changed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void timer_service::loop() {
  std::unique_lock lock(mutex_);
  while (running_) {
    auto now = clock::now();
    while (!entries_.empty() && entries_.front().due <= now) {
      const entry due = entries_.front();
      entries_.pop_front();
      lock.unlock();
      due.queue->post(*due.item);
      now = clock::now();
      lock.lock();
    }
    // stop() may have come while the lock was let go to post.
    if (!running_) break;
    if (entries_.empty()) {
      changed_.wait(lock);
    } else {
      const auto next_due = entries_.front().due;  // the entry may go while we wait
      changed_.wait_until(lock, next_due);
    }
  }
}

timer_service& timers() {
  static timer_service& service = *new timer_service;
  return service;
}

}  // namespace kvnd
