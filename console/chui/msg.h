#pragma once
// Messages delivered to windows through the application's queue. An ordinary
// message is made for one delivery and destroys itself on release; the
// kinds that carry no data are single static instances whose release does
// nothing. Applications derive their own kinds from msg.

#include <string>

namespace chui {

class window;

class msg {
 public:
  msg() = default;
  msg(const msg&) = delete;
  msg& operator=(const msg&) = delete;
  virtual ~msg() = default;
  // Called once the message has been delivered (or dropped).
  virtual void release() { delete this; }
};

// The one instance of a data-less kind T.
template <class T>
class static_msg final : public T {
 public:
  static T& instance() {
    static static_msg one;
    return one;
  }
  void release() override {}

 private:
  static_msg() = default;
};

struct msg_char : msg {
  explicit msg_char(int k) : key(k) {}
  int key;
};

struct msg_mouse : msg {
  msg_mouse(bool p, int cx, int cy) : pressed(p), x(cx), y(cy) {}
  bool pressed;
  int x, y;  // client coordinates of the receiving window
};

struct msg_timer : msg {
  explicit msg_timer(unsigned i) : id(i) {}
  unsigned id;
};

struct msg_focus : msg {
  msg_focus(bool g, window* o) : gained(g), other(o) {}
  bool gained;
  window* other;
};

struct msg_activate : msg {
  msg_activate(bool a, window* o) : active(a), other(o) {}
  bool active;
  window* other;
};

struct msg_settext : msg {};
struct msg_show : msg {};
struct msg_hide : msg {};
struct msg_size : msg {};
struct msg_erase : msg {};
struct msg_paint : msg {};
struct msg_ncpaint : msg {};
struct msg_select : msg {};
// The terminal changed its size; sent to every top-level window.
struct msg_resize : msg {};

// From a control to its parent.
struct msg_command : msg {
  explicit msg_command(unsigned i) : id(i) {}
  unsigned id;
};
struct msg_bnclick : msg_command {
  using msg_command::msg_command;
};
struct msg_txtchanged : msg_command {
  using msg_command::msg_command;
};

struct msg_quit : msg {
  explicit msg_quit(int c) : code(c) {}
  int code;
};

}  // namespace chui
