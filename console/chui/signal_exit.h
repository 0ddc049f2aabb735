#pragma once
// Ends the program on SIGINT, SIGTERM and SIGHUP with the terminal restored,
// wherever the user-interface thread is, as soon as it is not drawing (it
// lets go of the terminal whenever it waits). Made before any other thread:
// it blocks those signals and SIGWINCH in the calling thread and so in the
// threads started later; SIGWINCH then reaches the user-interface thread only
// in its wait for input (see application).

#include <atomic>
#include <functional>
#include <thread>

namespace chui {

class signal_exit {
 public:
  // restore runs with the terminal held, then the process ends with status
  // 128 + the signal's number.
  explicit signal_exit(std::function<void()> restore);
  signal_exit(const signal_exit&) = delete;
  signal_exit& operator=(const signal_exit&) = delete;
  ~signal_exit();

 private:
  void watch();

  std::function<void()> restore_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace chui
