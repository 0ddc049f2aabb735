#include "console/chui/signal_exit.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "console/chui/terminal_lock.h"

namespace chui {

namespace {

sigset_t ending_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGTERM);
  ::sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

signal_exit::signal_exit(std::function<void()> restore) : restore_(std::move(restore)) {
  sigset_t blocked = ending_signals();
  ::sigaddset(&blocked, SIGWINCH);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  thread_ = std::thread([this] { watch(); });
}

signal_exit::~signal_exit() {
  stopping_ = true;
  ::pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void signal_exit::watch() {
  const sigset_t set = ending_signals();
  int signal_number = 0;
  while (::sigwait(&set, &signal_number) != 0) {
  }
  // Set before the destructor sends its SIGTERM, so that wake-up ends only this thread.
  if (stopping_) return;
  // Kept locked until the exit, so no holder can draw after the restore. SIGINT (2) gives status
  // 130.
  terminal_mutex().lock();
  restore_();
  ::_exit(128 + signal_number);
}

}  // namespace chui
