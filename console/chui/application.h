#pragma once
// The application object: the top-level windows, focus, mouse capture,
// timers, the queue of posted messages and the loop that turns input,
// timers and pending repaints into messages. One per program; only its
// user-interface thread (the one that created it) touches windows and the
// terminal, other threads use post_message alone.

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/chui/msg.h"
#include "console/chui/terminal.h"
#include "console/chui/terminal_lock.h"
#include "console/chui/timer_list.h"

namespace chui {

class window;

class application {
 public:
  struct envelope {
    window* target = nullptr;
    msg* message = nullptr;
  };
  enum class fetch { message, stop, idle };

  explicit application(terminal& term);
  application(const application&) = delete;
  application& operator=(const application&) = delete;
  ~application();

  // The program's application object.
  static application& instance();

  terminal& term() { return term_; }

  // Safe from any thread. The queue owns the message until its delivery.
  void post_message(window* target, msg* message);
  // Delivers at once on the calling thread.
  bool send_message(window* target, msg* message);
  // The next message; false when it is the quit message (the loop ends).
  bool get_message(envelope& out);
  // The same, or fetch::idle without waiting when wait is false.
  fetch next_message(envelope& out, bool wait);
  // Delivers to a live window, then releases the message.
  bool dispatch_message(const envelope& e);
  // get_message and dispatch_message until the quit message; its code.
  int run();

  void set_timer(window* target, unsigned id, unsigned milliseconds, bool periodic);
  void kill_timer(window* target, unsigned id);

  // Returns the previous focus window.
  window* set_focus(window* w);
  window* focus() const { return focus_; }
  void set_capture(window* w) { capture_ = w; }
  window* capture() const { return capture_; }
  window* active() const { return active_; }

  // Screen coordinates.
  void set_cursor(point at);
  void show_cursor(bool shown);

  void quit(int code);

  // Below this size, or above the largest the terminal can show, nothing
  // is drawn and keys are dropped; the screen says that `who` needs a size
  // between the two, and everything is drawn again once the terminal is
  // resized to it.
  void set_minimum_size(point minimum, std::string who);
  // The terminal's size, kept between the minimum and the largest.
  point layout_size() const;

  // For windows: repaint of whatever lies under an area of the screen, and
  // forgetting a destroyed window.
  void invalidate_screen(const rect& area);
  // A window left this area of the screen: what lies under it is drawn
  // again, and the parts no top-level window covers are blanked.
  void uncover(const rect& area);
  void screen_changed() { screen_changed_ = true; }
  void forget(window* w);
  // The deepest visible window at a screen point.
  window* window_at(point at) const;

 private:
  friend class window;

  bool take_posted(envelope& out);
  bool find_update(envelope& out);
  bool find_update_in(window* w, envelope& out);
  enum class input_result { none, message, resized };
  input_result read_input(envelope& out);
  bool take_timer(envelope& out);
  // Whether another thread's post woke the wait.
  bool wait_for_input();
  void drain_wake_pipe();
  void handle_resize();
  bool unfit(point size) const;
  void show_unfit();
  void update_active();

  terminal& term_;
  terminal_hold hold_;
  std::thread::id ui_thread_;
  window* first_top_level_ = nullptr;
  window* focus_ = nullptr;
  window* capture_ = nullptr;
  window* active_ = nullptr;
  timer_list timers_;
  std::mutex mutex_;
  std::deque<envelope> posted_;
  int wake_[2] = {-1, -1};
  bool screen_changed_ = false;
  bool quit_ = false;
  int exit_code_ = -1;
  std::optional<point> cursor_;
  point cursor_at_;
  point minimum_{0, 0};
  std::string who_;
  bool unfit_ = false;
  point last_size_{0, 0};
};

}  // namespace chui
