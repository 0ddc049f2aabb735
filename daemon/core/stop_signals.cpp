#include "daemon/core/stop_signals.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "common/posix/error.h"
#include "daemon/core/terminate.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

namespace {

// The eventfd the handler writes to; -1 when no instance is installed.
std::atomic<int> signalled_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

// Async-signal-safe: one write(2), errno kept for the interrupted code.
extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const int fd = signalled_fd.load();
  if (fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  }
  errno = saved;
}

}  // namespace

stop_signals::stop_signals(io_watcher& watcher) : watcher_(watcher) {
  event_fd_ = posix::check(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  try {
    watcher_.watch(event_fd_, io_watcher::direction::readable, stop_);
  } catch (...) {
    ::close(event_fd_);
    throw;
  }
  signalled_fd = event_fd_;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Calls interrupted elsewhere carry on where the system can restart them.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previous_term_);
  ::sigaction(SIGINT, &action, &previous_int_);
}

stop_signals::~stop_signals() {
  ::sigaction(SIGTERM, &previous_term_, nullptr);
  ::sigaction(SIGINT, &previous_int_, nullptr);
  signalled_fd = -1;
  watcher_.unwatch(event_fd_, io_watcher::direction::readable);
  main_queue().remove(stop_);
  ::close(event_fd_);
}

void stop_signals::stop_requested() { throw terminate{}; }

}  // namespace kvnd
