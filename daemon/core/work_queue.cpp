#include "daemon/core/work_queue.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "daemon/core/short_slices.h"

namespace kvnd {

namespace {
// An idle queue still wakes up this often and goes back to waiting.
constexpr std::chrono::seconds idle_wake{3600};
// How long a queue asked to stay awake waits for its next item before it
// sleeps: a command's reply is often followed by the next request within tens
// of microseconds, and an item found awake saves this thread's wake-up. It
// costs at most this much CPU per reply sent.
constexpr std::chrono::microseconds awake_wait{50};

struct release_after_run {
  work& item;
  ~release_after_run() { item.release(); }
};

// Marks the thread that runs the queue for as long as it runs it.
struct running_on_this_thread {
  explicit running_on_this_thread(std::atomic<std::thread::id>& runner) : runner(runner) {
    runner.store(std::this_thread::get_id());
  }
  ~running_on_this_thread() { runner.store(std::thread::id{}); }
  std::atomic<std::thread::id>& runner;
};
}  // namespace

work_queue::~work_queue() {
  for (work* item : items_) item->release();
}

void work_queue::post(work& item) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(&item);
    has_items_.store(true, std::memory_order_release);
    wake = sleeping_;
  }
  if (wake) ready_.notify_one();
}

bool work_queue::remove(work& item) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(items_.begin(), items_.end(), &item);
  if (found == items_.end()) return false;
  items_.erase(found);
  has_items_.store(!items_.empty(), std::memory_order_release);
  return true;
}

void work_queue::run() {
  ask_for_short_slices();
  const running_on_this_thread marked(runner_);
  std::unique_lock lock(mutex_);
  running_ = !std::exchange(stop_requested_, false);
  while (running_) {
    if (items_.empty()) {
      wait_for_work(lock);
      continue;
    }
    work& item = *items_.front();
    items_.pop_front();
    has_items_.store(!items_.empty(), std::memory_order_release);
    lock.unlock();
    try {
      release_after_run guard{item};
      item.run();
    } catch (...) {
      lock.lock();
      running_ = false;
      throw;
    }
    lock.lock();
  }
}

bool work_queue::on_queue_thread() const {
  const std::thread::id runner = runner_.load();
  return runner == std::thread::id{} || runner == std::this_thread::get_id();
}

void work_queue::stay_awake() { stay_awake_.store(true, std::memory_order_relaxed); }

void work_queue::wait_for_work(std::unique_lock<std::mutex>& lock) {
  if (stay_awake_.exchange(false, std::memory_order_relaxed)) {
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + awake_wait;
    while (!has_items_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    lock.lock();
    if (!items_.empty() || !running_) return;
  }
  sleeping_ = true;
  ready_.wait_for(lock, idle_wake);
  sleeping_ = false;
}

void work_queue::stop() {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      running_ = false;
    } else {
      stop_requested_ = true;
    }
  }
  ready_.notify_one();
}

work_queue& main_queue() {
  // Never destroyed: threads may still post while the process exits.
  static work_queue& queue = *new work_queue;
  return queue;
}

}  // namespace kvnd
