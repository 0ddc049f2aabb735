#include "daemon/core/work_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "common/posix/error.h"
#include "daemon/core/short_slices.h"

namespace kvnd {

namespace {
// An idle queue still wakes up this often and goes back to waiting.
constexpr int idle_wake_ms = 3600 * 1000;
// How often a queue that always has items looks at its watched descriptors
// (without waiting).
constexpr std::int64_t busy_queue_look_ns = 2'000'000;

std::int64_t coarse_now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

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

work_queue::work_queue() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_fd_ < 0) posix::throw_errno();
}

work_queue::~work_queue() {
  for (work* item : items_) item->release();
  ::close(wake_fd_);
}

void work_queue::wake() {
  const std::uint64_t one = 1;
  // A full counter (never, in practice) still leaves the descriptor readable.
  [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

void work_queue::post(work& item) {
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(&item);
    sleeping = sleeping_;
  }
  if (sleeping) wake();
}

bool work_queue::remove(work& item) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(items_.begin(), items_.end(), &item);
  if (found == items_.end()) return false;
  items_.erase(found);
  return true;
}

void work_queue::watch(int fd, work& item) {
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    watches_.push_back({fd, &item, ++stamp_});
    sleeping = sleeping_;
  }
  if (sleeping) wake();  // to poll the new descriptor too
}

void work_queue::unwatch(int fd) {
  std::lock_guard lock(mutex_);
  std::erase_if(watches_, [fd](const direct_watch& w) { return w.fd == fd; });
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
    if (!watches_.empty()) {
      // A queue that never runs out of items still takes its datagrams.
      const std::int64_t now = coarse_now_ns();
      if (now - watches_polled_ns_ >= busy_queue_look_ns) {
        watches_polled_ns_ = now;
        poll_watches(lock, 0);
        if (!running_) break;
      }
    }
    work& item = *items_.front();
    items_.pop_front();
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

void work_queue::wait_for_work(std::unique_lock<std::mutex>& lock) {
  sleeping_ = true;
  poll_watches(lock, idle_wake_ms);
  sleeping_ = false;
}

void work_queue::poll_watches(std::unique_lock<std::mutex>& lock, int timeout_ms) {
  std::vector<pollfd>& fds = poll_fds_;
  std::vector<std::uint64_t>& stamps = poll_stamps_;
  fds.assign(1, {wake_fd_, POLLIN, 0});
  stamps.assign(1, 0);
  for (const direct_watch& w : watches_) {
    fds.push_back({w.fd, POLLIN, 0});
    stamps.push_back(w.stamp);
  }
  lock.unlock();
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  lock.lock();
  if (ready <= 0) return;  // the time passed, or a signal: the loop looks again
  if (fds[0].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
  }
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // Still the same watch: not unwatched, or watched anew, meanwhile.
    const auto watch =
        std::find_if(watches_.begin(), watches_.end(), [&](const direct_watch& w) { return w.stamp == stamps[i]; });
    if (watch == watches_.end()) continue;
    items_.push_back(watch->item);
    watches_.erase(watch);
  }
}

void work_queue::stop() {
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      running_ = false;
    } else {
      stop_requested_ = true;
    }
    sleeping = sleeping_;
  }
  if (sleeping) wake();
}

work_queue& main_queue() {
  // Never destroyed: threads may still post while the process exits.
  static work_queue& queue = *new work_queue;
  return queue;
}

}  // namespace kvnd
