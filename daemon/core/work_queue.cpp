#include "core/work_queue.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "core/short_slices.h"
#include "posix/error.h"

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
}  // namespace

// The epoll data of the wake-up descriptor; watched ones carry their own.
constexpr int wake_marker = -1;

work_queue::work_queue()
    : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)) {
  epoll_event wake_event{};
  wake_event.events = EPOLLIN;
  wake_event.data.fd = wake_marker;
  if (wake_fd_ < 0 || epoll_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake_event) != 0) {
    const int error = errno;
    if (wake_fd_ >= 0) ::close(wake_fd_);
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
    throw posix::error(error);
  }
}

work_queue::~work_queue() {
  for (work* item : items_) item->release();
  ::close(epoll_fd_);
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
    auto found = std::find_if(watches_.begin(), watches_.end(), [fd](const direct_watch& w) { return w.fd == fd; });
    if (found == watches_.end()) found = watches_.insert(watches_.end(), {fd, &item, false, false});
    found->item = &item;
    found->armed = true;
    if (!found->registered) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
        const int error = errno;
        watches_.erase(found);
        throw posix::error(error);
      }
      found->registered = true;
    }
    sleeping = sleeping_;
  }
  if (sleeping) wake();  // to wait for the new descriptor too
}

void work_queue::unwatch(int fd) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(watches_.begin(), watches_.end(), [fd](const direct_watch& w) { return w.fd == fd; });
  if (found == watches_.end()) return;
  if (found->registered) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  watches_.erase(found);
}

void work_queue::run() {
  ask_for_short_slices();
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
        poll_watches(lock, 0, false);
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

void work_queue::wait_for_work(std::unique_lock<std::mutex>& lock) {
  sleeping_ = true;
  poll_watches(lock, idle_wake_ms, true);
  sleeping_ = false;
}

void work_queue::poll_watches(std::unique_lock<std::mutex>& lock, int timeout_ms, bool idle) {
  epoll_event events[16];
  lock.unlock();
  const int ready = ::epoll_wait(epoll_fd_, events, 16, timeout_ms);
  lock.lock();
  for (int i = 0; i < ready; ++i) {
    const int fd = events[i].data.fd;
    if (fd == wake_marker) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
      continue;
    }
    const auto watch =
        std::find_if(watches_.begin(), watches_.end(), [fd](const direct_watch& w) { return w.fd == fd; });
    if (watch == watches_.end()) continue;  // unwatched meanwhile
    if (watch->armed) {
      watch->armed = false;
      items_.push_back(watch->item);
    } else if (idle) {
      // Its item ran and did not watch again: out of the set, or the ready
      // descriptor would end every wait at once.
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
      watch->registered = false;
    }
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
