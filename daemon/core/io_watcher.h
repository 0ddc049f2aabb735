#pragma once
// Watches descriptors on a thread of its own and posts a work item to the
// queue when one becomes ready. Watches are one-shot: the item that handles a
// ready descriptor calls watch() again when it wants the next event.
// watch() and unwatch() may be called from any thread.
//
// The thread waits in epoll with one-shot registrations, so arming a watch
// again from the main thread is one system call and never has to wake the
// watcher thread: a datagram costs the watcher one wake-up, not two.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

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
  // Once it returns, the watch's item is either queued already or will not
  // be: the caller may remove it from the queue and close the descriptor.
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
  // Registers fd for the directions it is still watched in, or removes it
  // when there are none. Under the lock; returns the failing call's error
  // number, 0 on success.
  int arm(int fd);

  work_queue& target_;
  std::mutex mutex_;
  std::vector<entry> watches_;
  // Descriptors known to the epoll set, with the stamp of their latest
  // registration: an event of an earlier one is stale and ignored.
  std::unordered_map<int, std::uint32_t> armed_;
  std::uint32_t stamp_ = 0;
  std::condition_variable settled_;
  bool dispatching_ = false;  // the thread is posting items it took from the list
  bool running_ = false;
  int epoll_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::thread thread_;
};

// The daemon's one watcher, posting to the main queue.
io_watcher& watcher();

}  // namespace kvnd
