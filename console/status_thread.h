#pragma once
// The status thread and the registry it reads: once a second it asks the
// daemon for the status line (for the main window) and, while a status page
// is registered, for the full status, and posts the results to them.

#include <chrono>
#include <memory>
#include <mutex>

namespace chui {
class application;
class window;
}  // namespace chui

namespace kvnd {

// Written by the user-interface thread, read by the status thread.
class status_registry {
 public:
  static status_registry& instance();

  void set_main_window(chui::window* w);
  chui::window* main_window();
  // Registers w unless another page is registered; whether w is registered.
  bool register_full_status(chui::window* w);
  // Only the registered page can unregister itself.
  void unregister_full_status(chui::window* w);
  chui::window* full_status_window();
  bool is_registered(chui::window* w);
  // Whether automatic refresh was last switched on.
  void remember_automatic(bool on);
  bool automatic_remembered();

 private:
  std::mutex mutex_;
  chui::window* main_window_ = nullptr;
  chui::window* full_status_window_ = nullptr;
  bool automatic_ = false;
};

class status_thread {
 public:
  explicit status_thread(chui::application& app);
  status_thread(const status_thread&) = delete;
  status_thread& operator=(const status_thread&) = delete;
  // Stops the thread: it posts nothing more once this returns. A thread
  // waiting for the daemon (up to 5 s) is not waited for beyond patience:
  // it ends by itself and touches nothing but its own state meanwhile.
  ~status_thread();

  static constexpr std::chrono::milliseconds patience{300};

 private:
  struct shared;
  std::shared_ptr<shared> state_;
};

}  // namespace kvnd
