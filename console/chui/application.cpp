/*
 * Runs the message loop of the console: posted messages, repaints, terminal input and timers
 * become envelopes that are delivered to windows. next_message sets their order and sleeps only
 * when there is none. post_message may be called from other threads; it guards the queue with a
 * mutex and wakes the loop through a pipe. The rest of the state is used without a lock, so it is
 * for the thread that constructed the object. forget must be called for a window before it goes,
 * so that nothing here still points at it.
 */
#include "console/chui/application.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "console/chui/draw_context.h"
#include "console/chui/keys.h"
#include "console/chui/window.h"

namespace chui {

namespace {

application* the_application = nullptr;

// Releases the message however its delivery ends.
struct release_after {
  msg* m;
  ~release_after() { m->release(); }
};

}  // namespace

// Has to run on the thread that will run the loop, since ui_thread_ is taken here. the_application
// is set last, so a constructor that throws leaves no pointer behind.
application::application(terminal& term) : term_(term), ui_thread_(std::this_thread::get_id()) {
  if (the_application != nullptr) throw std::logic_error("only one application object may exist");
  // Non-blocking at both ends: a post does not stall on a full pipe, and drain_wake_pipe ends when
  // the pipe is empty.
  if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create the wake-up pipe");
  last_size_ = term_.size();
  the_application = this;
}

application::~application() {
  for (const envelope& e : posted_) e.message->release();
  ::close(wake_[0]);
  ::close(wake_[1]);
  the_application = nullptr;
}

application& application::instance() {
  if (the_application == nullptr) throw std::logic_error("no application object");
  return *the_application;
}

// Takes over the message: it is released after delivery, or by forget or the destructor if it is
// still queued.
void application::post_message(window* target, msg* message) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back({target, message});
  }
  // The loop's own thread needs no wake-up, because it looks at the queue before it sleeps.
  if (std::this_thread::get_id() != ui_thread_) {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
  }
}

// Bypasses the queue: the handler runs on the calling thread before this returns, and its result
// comes back.
bool application::send_message(window* target, msg* message) { return dispatch_message({target, message}); }

bool application::dispatch_message(const envelope& e) {
  release_after release{e.message};
  // The window may have gone since the message was queued; the guard above still releases the
  // message.
  if (!window::is_live(e.target)) return false;
  return e.target->handle_message(*e.message);
}

bool application::get_message(envelope& out) { return next_message(out, true) == fetch::message; }

int application::run() {
  envelope e;
  while (get_message(e)) dispatch_message(e);
  // The loop ended, so e holds the msg_quit made by next_message. It was never dispatched and is
  // released here, after its code is read.
  const int code = static_cast<msg_quit*>(e.message)->code;
  e.message->release();
  return code;
}

application::fetch application::next_message(envelope& out, bool wait) {
  for (;;) {
    // Posted messages come before painting, so the changes they make are painted together.
    if (take_posted(out)) return fetch::message;
    // While the terminal is unfit the notice stays up, so no window may paint over it.
    if (!unfit_ && find_update(out)) return fetch::message;
    // Painting is finished or held back at this point, so the terminal is flushed once and not
    // after each window.
    if (screen_changed_) {
      term_.flush();
      screen_changed_ = false;
    }
    // Quitting waits for posted messages and repaints but not for input or timers. quit_ stays
    // set, so later calls that get here stop too.
    if (quit_) {
      out = {nullptr, new msg_quit(exit_code_)};
      return fetch::stop;
    }
    // Polls input and timers until one gives a message; it goes back to the outer loop only when
    // something was posted, which may also lead to repaints.
    for (;;) {
      const input_result got = read_input(out);
      if (got == input_result::message) return fetch::message;
      if (got == input_result::resized) break;  // its messages are posted
      if (take_timer(out)) return fetch::message;
      if (!wait) return fetch::idle;
      if (wait_for_input()) break;  // another thread posted
    }
  }
}

bool application::take_posted(envelope& out) {
  std::lock_guard lock(mutex_);
  if (posted_.empty()) return false;
  out = posted_.front();
  posted_.pop_front();
  return true;
}

// The top-level windows form a ring with the topmost last, so this walk goes from the bottom up
// and ends on coming back to the first.
bool application::find_update(envelope& out) {
  window* first = first_top_level_;
  if (first == nullptr) return false;
  window* w = first;
  do {
    if (find_update_in(w, out)) return true;
    w = w->next_;
  } while (w != first);
  return false;
}

// Frame, then background, then content, then children, so a parent is painted before what lies on
// it. The flags are only read here: unless handling the message clears them, the next search finds
// the same window again.
bool application::find_update_in(window* w, envelope& out) {
  if (!w->is_visible()) return false;
  if (w->needs_ncpaint_) {
    out = {w, &static_msg<msg_ncpaint>::instance()};
    return true;
  }
  if (!w->invalid_.empty()) {
    out = {w, w->needs_erase_ ? static_cast<msg*>(&static_msg<msg_erase>::instance())
                              : static_cast<msg*>(&static_msg<msg_paint>::instance())};
    return true;
  }
  if (!w->child_update_) return false;
  for (window* c : w->children()) {
    if (find_update_in(c, out)) return true;
  }
  // Reached when child_update_ is set but no visible child has anything to paint; the flag and the
  // children's state must be kept in step.
  throw std::logic_error("attempted to get update message when no child updates are required!");
}

// Input that nobody takes is dropped and the next one read, so it does not hold up what follows.
application::input_result application::read_input(envelope& out) {
  for (;;) {
    const std::optional<input> in = term_.read();
    if (!in) return input_result::none;
    if (in->kind == input::resize) {
      handle_resize();
      return input_result::resized;
    }
    // Keys and mouse are discarded while the notice shows; resizes are handled above because only
    // they can end that state.
    if (unfit_) continue;
    if (in->kind == input::key && in->code == keys::f12) {
      term_.redraw();
      continue;
    }
    if (in->kind == input::mouse) {
      // The capturing window gets the mouse wherever it is, so its coordinates can fall outside
      // the client area: with the client's left edge at 10, a click in column 7 gives x = -3.
      window* target = capture_ != nullptr ? capture_ : window_at(in->at);
      if (target == nullptr) continue;
      const rect client = target->client_screen_rect();
      out = {target, new msg_mouse(in->pressed, in->at.x - client.left, in->at.y - client.top)};
      return input_result::message;
    }
    if (focus_ == nullptr) continue;
    out = {focus_, new msg_char(in->code)};
    return input_result::message;
  }
}

bool application::take_timer(envelope& out) {
  const auto due = timers_.take_due(timer_list::clock::now());
  if (!due) return false;
  out = {due->target, new msg_timer(due->id)};
  return true;
}

// Returns true only when the wake-up pipe was readable, which sends next_message back to the
// queue. Input, a timer, a timeout or a signal gives false, and input and timers are polled again.
bool application::wait_for_input() {
  timespec timeout{60, 0};
  if (const auto due = timers_.next_due()) {
    // An overdue timer gives zero, since pselect rejects a negative timeout. A remainder of 1.5
    // seconds becomes 1 and 500000000.
    const auto left = std::max(*due - timer_list::clock::now(), timer_list::clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(wake_[0], &readable);
  int highest = wake_[0];
  const int input_fd = term_.input_descriptor();
  // A negative descriptor must not reach FD_SET; the wait then covers the pipe, the timers and
  // signals.
  if (input_fd >= 0) {
    FD_SET(input_fd, &readable);
    highest = std::max(highest, input_fd);
  }
  // A resize of the terminal interrupts the wait: its signal is blocked
  // everywhere but here.
  sigset_t during;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &during);
  ::sigdelset(&during, SIGWINCH);
  int ready = 0;
  {
    terminal_released released;
    // The mask is switched and the wait begun as one step, so a blocked SIGWINCH already pending
    // ends the wait at once and is not missed.
    ready = ::pselect(highest + 1, &readable, nullptr, nullptr, &timeout, &during);
  }
  // After an error or a signal the set does not tell what is readable, so the result is tested
  // first.
  if (ready <= 0 || !FD_ISSET(wake_[0], &readable)) return false;
  // Emptied before the queue is looked at: a post that comes in between leaves a new byte for the
  // next wait.
  drain_wake_pipe();
  return true;
}

void application::drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_[0], bytes, sizeof bytes) > 0) {
  }
}

void application::set_timer(window* target, unsigned id, unsigned milliseconds, bool periodic) {
  // A periodic timer of zero would be due again without end, so it gets at least a millisecond; a
  // single one may be due at once.
  const unsigned interval = periodic ? std::max(milliseconds, 1u) : milliseconds;
  timers_.set(target, id, std::chrono::milliseconds(interval), periodic, timer_list::clock::now());
}

void application::kill_timer(window* target, unsigned id) { timers_.kill(target, id); }

window* application::set_focus(window* w) {
  window* old = focus_;
  if (w == old) return old;
  // Changed before either window is told, so their handlers already see the new focus.
  focus_ = w;
  if (window::is_live(old)) send_message(old, new msg_focus(false, w));
  // Tested only now, because the handler that just ran may have destroyed w.
  if (window::is_live(w)) send_message(w, new msg_focus(true, old));
  update_active();
  return old;
}

// Moving the focus within one top-level window changes nothing here, and losing the focus
// altogether leaves the active window as it was.
void application::update_active() {
  window* now = focus_ != nullptr ? focus_->top_level() : nullptr;
  if (now == nullptr || now == active_) return;
  window* old = active_;
  active_ = now;
  if (window::is_live(old)) {
    send_message(old, new msg_activate(false, now));
    old->invalidate_frame();
  }
  send_message(now, new msg_activate(true, old));
  now->invalidate_frame();
}

void application::set_cursor(point at) {
  // Remembered even while the cursor is hidden, so show_cursor can bring it back at this place.
  cursor_at_ = at;
  if (!cursor_) return;
  cursor_ = at;
  term_.set_cursor(at);
  screen_changed_ = true;
}

void application::show_cursor(bool shown) {
  cursor_ = shown ? std::optional<point>(cursor_at_) : std::nullopt;
  term_.set_cursor(cursor_);
  screen_changed_ = true;
}

void application::quit(int code) {
  quit_ = true;
  exit_code_ = code;
}

void application::set_minimum_size(point minimum, std::string who) {
  minimum_ = minimum;
  who_ = std::move(who);
  // Tested at once, so that a terminal of the wrong size gets the notice without waiting for a
  // resize. Only handle_resize lifts the state again.
  if (unfit(term_.size())) {
    unfit_ = true;
    show_unfit();
  }
}

bool application::unfit(point size) const {
  const point largest = term_.largest();
  return size.x < minimum_.x || size.y < minimum_.y || size.x > largest.x || size.y > largest.y;
}

// The size windows can be laid out for, even when the terminal does not fit: a minimum of 80x24
// and a terminal of 70x30 give 80x30, if the largest size allows it.
point application::layout_size() const {
  const point size = term_.size();
  const point largest = term_.largest();
  return {std::min(std::max(size.x, minimum_.x), largest.x), std::min(std::max(size.y, minimum_.y), largest.y)};
}

void application::handle_resize() {
  const point size = term_.size();
  if (unfit(size)) {
    unfit_ = true;
    show_unfit();
  } else if (unfit_ || size != last_size_) {
    // Also reached when the size is the same as before but the notice was up, since it overwrote
    // the screen.
    unfit_ = false;
    term_.clear();
    screen_changed_ = true;
    if (first_top_level_ != nullptr) {
      window* w = first_top_level_;
      do {
        // Posted messages precede painting, so each window handles its new size before it is
        // repainted.
        post_message(w, &static_msg<msg_resize>::instance());
        w = w->next_;
      } while (w != first_top_level_);
    }
    invalidate_screen({0, 0, size.x, size.y});
  }
  last_size_ = size;
}

// Writes to the terminal directly and flushes it itself, because windows do not paint in this
// state. If one side is too small and the other too large, the text asks for a larger terminal.
void application::show_unfit() {
  const point size = term_.size();
  const point largest = term_.largest();
  const std::string shown = std::to_string(size.x) + "x" + std::to_string(size.y);
  const bool small = size.x < minimum_.x || size.y < minimum_.y;
  const std::string text =
      small ? who_ + " needs a terminal of at least " + std::to_string(minimum_.x) + "x" + std::to_string(minimum_.y) +
                  " characters. This one is " + shown + ": please enlarge it."
            : who_ + " needs a terminal of at most " + std::to_string(largest.x) + "x" + std::to_string(largest.y) +
                  " characters. This one is " + shown + ": please make it smaller.";
  term_.clear();
  // Within what the terminal can show, however large it says it is.
  const point room{std::min(size.x, largest.x), std::min(size.y, largest.y)};
  int row = 0;
  for (const std::string& line : wrap_text(text, room.x)) {
    for (int x = 0; x < static_cast<int>(line.size()) && x < room.x; ++x) {
      term_.put(x, row, static_cast<unsigned char>(line[static_cast<std::size_t>(x)]), attr_none);
    }
    if (++row >= room.y) break;
  }
  term_.set_cursor(std::nullopt);
  term_.flush();
}

void application::invalidate_screen(const rect& area) {
  struct walker {
    const rect& area;
    void visit(window* w) {
      if (!w->is_visible()) return;
      // Skips the children as well, which relies on their lying within their parent.
      if (w->screen_rect().intersect(area).empty()) return;
      w->invalidate_frame();
      const rect client = w->client_screen_rect();
      // From screen to client coordinates: with the client's left edge at 10, columns 12 to 20
      // become 2 to 10.
      w->invalidate(area.intersect(client).offset(-client.left, -client.top));
      for (window* c : w->children()) visit(c);
    }
  } walk{area};
  if (first_top_level_ == nullptr) return;
  window* w = first_top_level_;
  do {
    walk.visit(w);
    w = w->next_;
  } while (w != first_top_level_);
}

// Windows that overlap the area are marked for repainting; cells under no visible top-level window
// are blanked here, since no window would paint them.
void application::uncover(const rect& area) {
  invalidate_screen(area);
  const point size = term_.size();
  region bare{area.intersect({0, 0, size.x, size.y})};
  if (first_top_level_ != nullptr) {
    window* w = first_top_level_;
    do {
      if (w->is_visible()) bare = subtract(bare, w->screen_rect());
      w = w->next_;
    } while (w != first_top_level_);
  }
  for (const rect& r : bare) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) term_.put(x, y, ' ', attr_none);
    }
    screen_changed_ = true;
  }
}

void application::forget(window* w) {
  if (focus_ == w) {
    // It cannot be told any more that it lost the focus: the caret it may
    // have shown goes with it.
    focus_ = nullptr;
    if (cursor_) show_cursor(false);
  }
  if (capture_ == w) capture_ = nullptr;
  if (active_ == w) active_ = nullptr;
  timers_.kill_all(w);
  // Only the queue is shared with other threads, so the lock starts here.
  std::lock_guard lock(mutex_);
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (it->target == w) {
      it->message->release();
      it = posted_.erase(it);
    } else {
      ++it;
    }
  }
}

// Searches from the topmost window down, and among children from the last to the first. A point
// that hits no visible child belongs to the parent itself.
window* application::window_at(point at) const {
  if (first_top_level_ == nullptr) return nullptr;
  const auto deepest = [&](auto&& self, window* w) -> window* {
    const auto kids = w->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if ((*it)->is_visible() && (*it)->screen_rect().contains(at)) return self(self, *it);
    }
    return w;
  };
  window* w = first_top_level_->prev_;
  for (;;) {
    if (w->is_visible() && w->screen_rect().contains(at)) return deepest(deepest, w);
    if (w == first_top_level_) return nullptr;
    w = w->prev_;
  }
}

}  // namespace chui
