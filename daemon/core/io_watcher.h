#pragma once
// Watches descriptors on a thread of its own and posts a work item to the
// queue when one becomes ready. Watches are one-shot: the item that handles a
// ready descriptor calls watch() again when it wants the next event.
// watch() and unwatch() may be called from any thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/work.h"
#include "core/work_queue.h"

namespace kvnd {

class io_watcher {
 public:
  enum class direction { readable = 0, writable = 1, exceptional = 2 };

  explicit io_watcher(work_queue& target) : target_(target) {}
  io_watcher(const io_watcher&) = delete;
  io_watcher& operator=(const io_watcher&) = delete;
  ~io_watcher();

  // Fails with "multicommand handler already registered!" when the
  // descriptor is already watched in that direction.
  void watch(int fd, direction which, work& item);
  // Returns once the watcher thread no longer waits on the descriptor: a
  // descriptor still inside a select() keeps its socket alive (and bound)
  // after close, so callers may close it only after this.
  bool unwatch(int fd, direction which);

  void start();
  void stop();

 private:
  struct entry {
    int fd;
    direction which;
    work* item;
  };

  void loop();
  void wake(char reason);

  work_queue& target_;
  std::mutex mutex_;
  std::vector<entry> watches_;
  std::condition_variable settled_;
  std::uint64_t changes_ = 0;  // unwatch requests made
  std::uint64_t applied_ = 0;  // requests the thread's current wait reflects
  bool running_ = false;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::thread thread_;
};

// The daemon's one watcher, posting to the main queue.
io_watcher& watcher();

}  // namespace kvnd
