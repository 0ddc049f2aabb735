#include "core/io_watcher.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "posix/error.h"

namespace kvnd {

io_watcher::~io_watcher() { stop(); }

void io_watcher::wake(char reason) {
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  while (::write(wake_write_, &reason, 1) < 0 && errno == EINTR) {
  }
}

void io_watcher::watch(int fd, direction which, work& item) {
  if (fd < 0 || fd >= FD_SETSIZE) throw std::out_of_range("descriptor out of the watchable range");
  std::lock_guard lock(mutex_);
  const bool taken =
      std::any_of(watches_.begin(), watches_.end(), [&](const entry& e) { return e.fd == fd && e.which == which; });
  if (taken) throw std::runtime_error("multicommand handler already registered!");
  watches_.push_back(entry{fd, which, &item});
  if (running_) wake(1);
}

bool io_watcher::unwatch(int fd, direction which) {
  std::unique_lock lock(mutex_);
  const auto found =
      std::find_if(watches_.begin(), watches_.end(), [&](const entry& e) { return e.fd == fd && e.which == which; });
  const bool removed = found != watches_.end();
  if (removed) watches_.erase(found);
  if (running_ && std::this_thread::get_id() != thread_.get_id()) {
    const std::uint64_t request = ++changes_;
    wake(1);
    settled_.wait(lock, [&] { return applied_ >= request || !running_; });
  }
  return removed;
}

void io_watcher::start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  int ends[2];
  posix::check(::pipe2(ends, O_CLOEXEC | O_NONBLOCK));
  wake_read_ = ends[0];
  wake_write_ = ends[1];
  running_ = true;
  thread_ = std::thread([this] { loop(); });
}

void io_watcher::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    wake(0);
  }
  settled_.notify_all();
  thread_.join();
  ::close(wake_read_);
  ::close(wake_write_);
  wake_read_ = wake_write_ = -1;
}

void io_watcher::loop() {
  for (;;) {
    fd_set sets[3];
    for (auto& set : sets) FD_ZERO(&set);
    FD_SET(wake_read_, &sets[0]);
    int highest = wake_read_;
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
      for (const entry& e : watches_) {
        FD_SET(e.fd, &sets[static_cast<int>(e.which)]);
        highest = std::max(highest, e.fd);
      }
      applied_ = changes_;
    }
    settled_.notify_all();
    if (::select(highest + 1, &sets[0], &sets[1], &sets[2], nullptr) < 0) {
      if (errno == EINTR) continue;
      posix::throw_errno();
    }
    if (FD_ISSET(wake_read_, &sets[0])) {
      // Drain every pending wake-up: one pass rebuilds the sets for all of them.
      char reasons[64];
      while (::read(wake_read_, reasons, sizeof reasons) > 0) {
      }
      continue;
    }
    work* ready = nullptr;
    {
      std::lock_guard lock(mutex_);
      const auto found = std::find_if(watches_.begin(), watches_.end(),
                                      [&](const entry& e) { return FD_ISSET(e.fd, &sets[static_cast<int>(e.which)]); });
      if (found != watches_.end()) {
        ready = found->item;
        watches_.erase(found);
      }
    }
    if (ready != nullptr) target_.post(*ready);
  }
}

io_watcher& watcher() {
  static io_watcher& instance = *new io_watcher(main_queue());
  return instance;
}

}  // namespace kvnd
