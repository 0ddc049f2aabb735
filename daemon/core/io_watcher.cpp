#include "daemon/core/io_watcher.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "common/posix/error.h"
#include "daemon/core/short_slices.h"

namespace kvnd {

namespace {

// The wake-up pipe's tag in the epoll set; descriptors carry stamp and
// descriptor, never all ones.
constexpr std::uint64_t wake_tag = ~std::uint64_t{0};

// The readiness that select() reports in each direction.
constexpr std::uint32_t readable_events = EPOLLIN | EPOLLRDNORM | EPOLLRDBAND | EPOLLHUP | EPOLLERR;
constexpr std::uint32_t writable_events = EPOLLOUT | EPOLLWRNORM | EPOLLWRBAND | EPOLLERR;
constexpr std::uint32_t exceptional_events = EPOLLPRI;

std::uint32_t events_of(io_watcher::direction which) {
  switch (which) {
    case io_watcher::direction::readable:
      return EPOLLIN;
    case io_watcher::direction::writable:
      return EPOLLOUT;
    case io_watcher::direction::exceptional:
      return EPOLLPRI;
  }
  return 0;
}

bool ready_in(io_watcher::direction which, std::uint32_t events) {
  switch (which) {
    case io_watcher::direction::readable:
      return (events & readable_events) != 0;
    case io_watcher::direction::writable:
      return (events & writable_events) != 0;
    case io_watcher::direction::exceptional:
      return (events & exceptional_events) != 0;
  }
  return false;
}

}  // namespace

io_watcher::~io_watcher() { stop(); }

void io_watcher::wake(char reason) {
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  while (::write(wake_write_, &reason, 1) < 0 && errno == EINTR) {
  }
}

int io_watcher::arm(int fd) {
  std::uint32_t events = 0;
  for (const entry& e : watches_) {
    if (e.fd == fd) events |= events_of(e.which);
  }
  const auto known = armed_.find(fd);
  if (events == 0) {
    if (known == armed_.end()) return 0;
    armed_.erase(known);
    // Already closed (and so gone from the set) is as good as removed.
    return ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr) == 0 || errno == ENOENT || errno == EBADF ? 0 : errno;
  }
  const std::uint32_t stamp = ++stamp_;
  epoll_event event{};
  event.events = events | EPOLLONESHOT;
  event.data.u64 = std::uint64_t{stamp} << 32 | static_cast<std::uint32_t>(fd);
  // A descriptor whose registration fired stays in the set, disabled, until
  // it is armed again; one closed and opened anew under the same number has
  // left it.
  int op = known != armed_.end() ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  if (::epoll_ctl(epoll_, op, fd, &event) != 0) {
    if (errno != (op == EPOLL_CTL_MOD ? ENOENT : EEXIST)) return errno;
    op = op == EPOLL_CTL_MOD ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (::epoll_ctl(epoll_, op, fd, &event) != 0) return errno;
  }
  armed_[fd] = stamp;
  return 0;
}

void io_watcher::watch(int fd, direction which, work& item) {
  if (fd < 0) throw std::out_of_range("descriptor out of the watchable range");
  std::lock_guard lock(mutex_);
  const bool taken =
      std::any_of(watches_.begin(), watches_.end(), [&](const entry& e) { return e.fd == fd && e.which == which; });
  if (taken) throw std::runtime_error("multicommand handler already registered!");
  watches_.push_back(entry{fd, which, &item});
  if (epoll_ < 0) return;  // registered when the thread starts
  if (const int failed = arm(fd); failed != 0) {
    watches_.pop_back();
    arm(fd);
    throw posix::error(failed);
  }
}

bool io_watcher::unwatch(int fd, direction which) {
  std::unique_lock lock(mutex_);
  const auto found =
      std::find_if(watches_.begin(), watches_.end(), [&](const entry& e) { return e.fd == fd && e.which == which; });
  const bool removed = found != watches_.end();
  if (removed) {
    watches_.erase(found);
    if (epoll_ >= 0) arm(fd);  // a descriptor that cannot be changed any more is closed: nothing to watch
  }
  // An item the thread took from the list just before is on its way to the
  // queue: wait until it is there, where the caller can remove it.
  if (std::this_thread::get_id() != thread_.get_id()) {
    settled_.wait(lock, [&] { return !dispatching_; });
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
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) {
    const int failed = errno;
    ::close(wake_read_);
    ::close(wake_write_);
    wake_read_ = wake_write_ = -1;
    throw posix::error(failed);
  }
  epoll_event wake_event{};
  wake_event.events = EPOLLIN;
  wake_event.data.u64 = wake_tag;
  posix::check(::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_read_, &wake_event));
  // Watches made before the start.
  for (const entry& e : watches_) {
    if (armed_.count(e.fd) == 0) arm(e.fd);
  }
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
  thread_.join();
  std::lock_guard lock(mutex_);
  ::close(epoll_);
  ::close(wake_read_);
  ::close(wake_write_);
  epoll_ = wake_read_ = wake_write_ = -1;
  armed_.clear();
}

void io_watcher::loop() {
  ask_for_short_slices();
  constexpr int most_events = 16;
  for (;;) {
    epoll_event events[most_events];
    const int count = ::epoll_wait(epoll_, events, most_events, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      posix::throw_errno();
    }
    // Ready watches in list order; at most three per event (one per direction).
    work* ready[most_events * 3];
    int posts = 0;
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
      for (int i = 0; i < count; ++i) {
        if (events[i].data.u64 == wake_tag) {
          char reasons[64];
          while (::read(wake_read_, reasons, sizeof reasons) > 0) {
          }
          continue;
        }
        const int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFF);
        const auto known = armed_.find(fd);
        if (known == armed_.end() || known->second != events[i].data.u64 >> 32) continue;  // changed since
        const std::uint32_t fired = events[i].events;
        const int before = posts;
        std::erase_if(watches_, [&](const entry& e) {
          if (e.fd != fd || !ready_in(e.which, fired)) return false;
          ready[posts++] = e.item;
          return true;
        });
        if (posts == before) {
          // Only a hang-up or error for an exceptional watch, which select()
          // would not report either: stay disabled until the watches change,
          // rather than firing again and again.
          continue;
        }
        // Directions of the descriptor that did not fire are watched on;
        // with none left the registration stays, disabled, for the next
        // watch() to enable again.
        if (std::any_of(watches_.begin(), watches_.end(), [&](const entry& e) { return e.fd == fd; })) arm(fd);
      }
      dispatching_ = posts > 0;
    }
    if (posts == 0) continue;
    for (int i = 0; i < posts; ++i) target_.post(*ready[i]);
    {
      std::lock_guard lock(mutex_);
      dispatching_ = false;
    }
    settled_.notify_all();
  }
}

io_watcher& watcher() {
  static io_watcher& instance = *new io_watcher(main_queue());
  return instance;
}

}  // namespace kvnd
