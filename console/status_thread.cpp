#include "console/status_thread.h"

#include <condition_variable>
#include <exception>
#include <thread>

#include "console/chui/application.h"
#include "console/messages.h"

namespace kvnd {

status_registry& status_registry::instance() {
  static status_registry registry;
  return registry;
}

void status_registry::set_main_window(chui::window* w) {
  std::lock_guard lock(mutex_);
  main_window_ = w;
}

chui::window* status_registry::main_window() {
  std::lock_guard lock(mutex_);
  return main_window_;
}

bool status_registry::register_full_status(chui::window* w) {
  std::lock_guard lock(mutex_);
  // The first window keeps the slot until it unregisters. Registering it again succeeds and
  // changes nothing.
  if (full_status_window_ == nullptr) full_status_window_ = w;
  return full_status_window_ == w;
}

void status_registry::unregister_full_status(chui::window* w) {
  std::lock_guard lock(mutex_);
  if (full_status_window_ == w) full_status_window_ = nullptr;
}

chui::window* status_registry::full_status_window() {
  std::lock_guard lock(mutex_);
  return full_status_window_;
}

bool status_registry::is_registered(chui::window* w) {
  std::lock_guard lock(mutex_);
  // Without the null test, a null w would match an empty slot.
  return w != nullptr && (w == full_status_window_ || w == main_window_);
}

void status_registry::remember_automatic(bool on) {
  std::lock_guard lock(mutex_);
  automatic_ = on;
}

bool status_registry::automatic_remembered() {
  std::lock_guard lock(mutex_);
  return automatic_;
}

// What the thread shares with its owner; it outlives the owner when the
// thread is still waiting for the daemon at the end.
struct status_thread::shared {
  // Used only in post, under the mutex and while stopping is false. The thread may therefore
  // outlive the application once the owner's destructor has set the flag.
  chui::application* app;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  bool finished = false;

  // Posts to the window the registry names now, unless stopping.
  template <class Pick>
  void post(Pick&& pick, chui::msg* message) {
    // Held until the message is posted, so the destructor cannot set stopping between the check
    // and the post. The registry's mutex is taken inside this one and never the other way round,
    // which rules out a deadlock between them.
    std::lock_guard lock(mutex);
    chui::window* target = stopping ? nullptr : pick();
    if (target == nullptr) {
      // Nobody receives the message, so it is given up here.
      message->release();
      return;
    }
    app->post_message(target, message);
  }

  bool wants(chui::window* (status_registry::*which)()) {
    std::lock_guard lock(mutex);
    return !stopping && (status_registry::instance().*which)() != nullptr;
  }

  void poll_once() {
    status_registry& registry = status_registry::instance();
    if (wants(&status_registry::full_status_window)) {
      try {
        full_status status = fetch_full_status();
        // The window is looked up at posting time: the page that was registered before the request
        // may have left since.
        post([&] { return registry.full_status_window(); }, new msg_full_status(std::move(status)));
      } catch (const std::exception&) {
        // A failing poll leaves the page as it was.
      }
    }
    if (!wants(&status_registry::main_window)) return;
    chui::msg* line = nullptr;
    try {
      const status_line s = fetch_status_line();
      line = new msg_partial_status(s.transmit ? 1 : 0, s.area_text.substr(0, 49), s.status_text.substr(0, 16),
                                    s.near_shore);
    } catch (const std::exception& e) {
      // -1 sets a failed poll apart from the 0 and 1 above, and the failure's text takes the place
      // of the area text.
      line = new msg_partial_status(-1, std::string(e.what()).substr(0, 49), "", true);
    }
    post([&] { return registry.main_window(); }, line);
  }

  void run() {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        // True only when stopping, even after a spurious wake-up; a full second without it leads
        // to a poll. The block ends before poll_once because that locks the same mutex.
        if (changed.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) break;
      }
      poll_once();
    }
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }
};

status_thread::status_thread(chui::application& app) : state_(std::make_shared<shared>()) {
  state_->app = &app;
  // The thread's copy of the pointer keeps the state alive after the owner is gone. app is set
  // first, since the thread may run at once.
  std::thread([state = state_] { state->run(); }).detach();
}

status_thread::~status_thread() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->changed.notify_all();
  // Waiting releases the mutex, which the thread needs in order to see stopping and report
  // finished.
  state_->changed.wait_for(lock, patience, [&] { return state_->finished; });
}

}  // namespace kvnd
