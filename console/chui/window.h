#pragma once
// The toolkit's window: a node of the window tree (siblings in a circular
// list in z-order, the first child bottom-most), with a caption, a style, a
// rectangle in its parent's client coordinates and the invalid areas that
// wait to be repainted. Every live window is in a process-wide registry;
// messages to a window that is not are dropped.

#include <string>
#include <vector>

#include "console/chui/draw_context.h"
#include "console/chui/msg.h"
#include "console/chui/rect.h"

namespace chui {

class application;

enum style_bits : unsigned {
  style_border_top = 0x1,
  style_border_left = 0x2,
  style_border_right = 0x4,
  style_border_bottom = 0x8,
  style_border = 0x0F,
  style_caption = 0x20,
  style_visible = 0x40,
  style_tab_stop = 0x1000,
  style_variant = 0x10000,   // centred label, radio-style check box, password edit
  style_variant2 = 0x20000,  // check box that space does not clear once set
};

class sink {
 public:
  virtual ~sink() = default;
  virtual bool handle_message(msg&) { return false; }
};

class window : public sink {
 public:
  // Linked as the top of its parent's children (or of the top-level
  // windows) and entered in the registry.
  window(window* parent, std::string caption, unsigned style, rect where);
  window(const window&) = delete;
  window& operator=(const window&) = delete;
  ~window() override;

  bool handle_message(msg& m) override;

  // Takes the window and its descendants off the screen, out of the tree
  // and out of the registry. The object stays until its owner deletes it.
  void destroy();
  bool destroyed() const { return destroyed_; }
  static bool is_live(const window* w);

  application& app() const { return app_; }
  window* parent() const { return parent_; }
  window* first_child() const { return first_child_; }
  window* next() const { return next_; }
  // Children from the bottom up.
  std::vector<window*> children() const;
  window* top_level();

  const std::string& text() const { return caption_; }
  void set_text(std::string text);
  unsigned style() const { return style_; }
  bool has_style(unsigned bits) const { return (style_ & bits) == bits; }
  void set_style_bits(unsigned bits, bool on);
  bool is_visible() const { return (style_ & style_visible) != 0; }
  // Visible with all its ancestors.
  bool on_screen() const;

  // In the parent's client coordinates.
  const rect& window_rect() const { return rect_; }
  // The client area in its own coordinates: (0, 0) to its size.
  rect client_area() const { return {0, 0, client_.width(), client_.height()}; }
  rect screen_rect() const;
  rect client_screen_rect() const;
  point client_to_screen(point p) const;

  // Only while the window or an ancestor is hidden.
  void move_window(const rect& where);
  void bring_to_top();
  void show();
  void hide();
  // A client rectangle (its own coordinates) to repaint, erased first when
  // erase is set. Ignored unless the window is on screen.
  void invalidate(const rect& area, bool erase = true);
  void invalidate() { invalidate(client_area()); }
  void invalidate_frame();

  // The visible part of the window (whole or client), in screen coordinates:
  // inside every ancestor's client area, minus every visible window above
  // it in z-order (and, for the client area, its visible children).
  region visible_area(bool client) const;

 protected:
  virtual bool on_settext();
  virtual bool on_timer(unsigned) { return false; }
  virtual bool on_show() { return false; }
  virtual bool on_hide() { return false; }
  virtual bool on_size() { return false; }
  virtual bool on_erase(draw_context& dc);
  virtual bool on_paint(draw_context&) { return false; }
  virtual bool on_ncpaint(draw_context& dc);
  virtual bool on_char(int) { return false; }
  virtual bool on_mouse(bool, int, int) { return false; }
  virtual bool on_focus(bool, window*) { return false; }
  virtual bool on_activate(bool, window*) { return false; }

 private:
  friend class application;

  void link();
  void unlink();
  void compute_client();
  void clear_updates();
  void refresh_ancestor_flags();
  void mark_child_update();
  void paint(msg& kind);

  application& app_;
  window* parent_ = nullptr;
  window* first_child_ = nullptr;
  window* next_ = this;
  window* prev_ = this;
  std::string caption_;
  unsigned style_;
  rect rect_;
  rect client_;
  std::vector<rect> invalid_;
  bool needs_ncpaint_ = false;
  bool needs_erase_ = false;
  bool child_update_ = false;
  bool destroyed_ = false;
};

}  // namespace chui
