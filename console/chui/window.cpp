#include "console/chui/window.h"

#include <stdexcept>
#include <unordered_set>

#include "console/chui/application.h"

namespace chui {

namespace {

// Windows live on the user-interface thread only.
std::unordered_set<const window*>& registry() {
  static std::unordered_set<const window*> live;
  return live;
}

}  // namespace

// The window is linked and registered before anything is invalidated. One created without
// style_visible, or under a hidden ancestor, records no repaint here and gets it from a later
// show.
window::window(window* parent, std::string caption, unsigned style, rect where)
    : app_(application::instance()), parent_(parent), caption_(std::move(caption)), style_(style), rect_(where) {
  compute_client();
  link();
  registry().insert(this);
  if (on_screen()) {
    invalidate_frame();
    invalidate();
  }
}

window::~window() { destroy(); }

bool window::is_live(const window* w) { return w != nullptr && registry().contains(w); }

// The order matters: hide still needs the parent and the registry entry, and the ancestor flags
// are recomputed after unlinking, so this window no longer counts, but before parent_ is cleared.
// Each child unlinks itself, which moves first_child_ on until it is null. The destructor calls
// this again, and destroyed_ makes that a no-op.
void window::destroy() {
  if (destroyed_) return;
  if (is_visible()) hide();
  while (first_child_ != nullptr) first_child_->destroy();
  unlink();
  refresh_ancestor_flags();
  registry().erase(this);
  app_.forget(this);
  parent_ = nullptr;
  destroyed_ = true;
}

// Appends at the top of the z-order. The first window's prev_ is the last one, so no walk is
// needed: adding B to a list of only A makes each the other's next_ and prev_.
void window::link() {
  if (next_ != this || prev_ != this) {
    throw std::logic_error("window links corrupt: unparented window's siblings are not itself");
  }
  window*& first = parent_ != nullptr ? parent_->first_child_ : app_.first_top_level_;
  if (first == nullptr) {
    first = this;
    return;
  }
  window* last = first->prev_;
  last->next_ = this;
  prev_ = last;
  next_ = first;
  first->prev_ = this;
}

// Leaves next_ and prev_ pointing at the window itself, which link requires before it can be
// inserted again.
void window::unlink() {
  window*& first = parent_ != nullptr ? parent_->first_child_ : app_.first_top_level_;
  if (next_ == this || prev_ == this) {
    if (next_ != prev_) {
      throw std::logic_error("window links corrupt: specified window's next or last is itself, but the other is not!");
    }
    if (first != this) {
      throw std::logic_error(
          "window links corrupt: specified window is only the child in list, but is not the first child in parent!");
    }
    first = nullptr;
    return;
  }
  prev_->next_ = next_;
  next_->prev_ = prev_;
  // Removing the bottom window makes the one above it the new bottom.
  if (first == this) first = next_;
  next_ = prev_ = this;
}

std::vector<window*> window::children() const {
  std::vector<window*> list;
  if (first_child_ == nullptr) return list;
  window* c = first_child_;
  do {
    list.push_back(c);
    c = c->next_;
  } while (c != first_child_);
  return list;
}

window* window::top_level() {
  window* w = this;
  while (w->parent_ != nullptr) w = w->parent_;
  return w;
}

// The caption is stored before the message goes out, so on_settext already sees the new text.
void window::set_text(std::string text) {
  caption_ = std::move(text);
  app_.send_message(this, &static_msg<msg_settext>::instance());
}

void window::set_style_bits(unsigned bits, bool on) { style_ = on ? (style_ | bits) : (style_ & ~bits); }

bool window::on_screen() const {
  for (const window* w = this; w != nullptr; w = w->parent_) {
    if (!w->is_visible()) return false;
  }
  return true;
}

rect window::screen_rect() const {
  if (parent_ == nullptr) return rect_;
  const rect p = parent_->client_screen_rect();
  return rect_.offset(p.left, p.top);
}

// client_ is kept in the parent's client coordinates, like rect_, so both need the same offset.
rect window::client_screen_rect() const {
  if (parent_ == nullptr) return client_;
  const rect p = parent_->client_screen_rect();
  return client_.offset(p.left, p.top);
}

point window::client_to_screen(point p) const {
  const rect c = client_screen_rect();
  return {c.left + p.x, c.top + p.y};
}

// With all four borders, {5, 2, 25, 8} gives the client {6, 3, 24, 7}. A window too small for its
// borders gets a client of zero size, never a negative one.
void window::compute_client() {
  client_ = rect_;
  if (style_ & style_border_top) ++client_.top;
  if (style_ & style_border_left) ++client_.left;
  if (style_ & style_border_right) --client_.right;
  if (style_ & style_border_bottom) --client_.bottom;
  if (client_.right < client_.left) client_.right = client_.left;
  if (client_.bottom < client_.top) client_.bottom = client_.top;
}

void window::move_window(const rect& where) {
  if (on_screen()) throw std::logic_error("cannot move window while visible!");
  rect_ = where;
  compute_client();
  app_.send_message(this, &static_msg<msg_size>::instance());
}

// Relinking appends the window at the end of its sibling list, which is the top.
void window::bring_to_top() {
  if (on_screen()) throw std::logic_error("cannot change window's z-order while visible!");
  unlink();
  link();
}

namespace {

// Hidden children are skipped with their whole subtree; their own show invalidates them later.
void invalidate_tree(window* w) {
  w->invalidate_frame();
  w->invalidate();
  for (window* c : w->children()) {
    if (c->is_visible()) invalidate_tree(c);
  }
}

}  // namespace

void window::show() {
  if (is_visible()) return;
  style_ |= style_visible;
  app_.send_message(this, &static_msg<msg_show>::instance());
  if (on_screen()) invalidate_tree(this);
}

void window::hide() {
  if (!is_visible()) return;
  // Asked before the visible bit is cleared, since on_screen is false from then on.
  const bool was_on_screen = on_screen();
  const rect uncovered = screen_rect();
  style_ &= ~style_visible;
  clear_updates();
  app_.send_message(this, &static_msg<msg_hide>::instance());
  if (was_on_screen) app_.uncover(uncovered);
}

void window::invalidate(const rect& area, bool erase) {
  if (!on_screen()) return;
  const rect inside = area.intersect(client_area());
  if (inside.empty()) return;
  // A full repaint replaces the smaller areas already waiting.
  if (inside == client_area()) invalid_.clear();
  invalid_.push_back(inside);
  // An earlier request to erase survives a later one without it, until the window is erased or
  // painted.
  needs_erase_ = needs_erase_ || erase;
  mark_child_update();
}

void window::invalidate_frame() {
  if (!on_screen() || (style_ & (style_border | style_caption)) == 0) return;
  needs_ncpaint_ = true;
  mark_child_update();
}

void window::mark_child_update() {
  // Stops at the first ancestor already flagged, relying on the rule that the ancestors of a
  // flagged window are flagged too.
  for (window* p = parent_; p != nullptr && !p->child_update_; p = p->parent_) p->child_update_ = true;
}

void window::clear_updates() {
  for (window* c : children()) c->clear_updates();
  needs_ncpaint_ = needs_erase_ = child_update_ = false;
  invalid_.clear();
  refresh_ancestor_flags();
}

// Works from the parent upwards, so each level reads child flags that are already up to date. A
// flag stays set while any other child still has work waiting.
void window::refresh_ancestor_flags() {
  for (window* p = parent_; p != nullptr; p = p->parent_) {
    bool pending = false;
    for (const window* c : p->children()) {
      pending = pending || c->needs_ncpaint_ || !c->invalid_.empty() || c->child_update_;
    }
    p->child_update_ = pending;
  }
}

// Starts from the full screen rectangle and cuts it down at each level: windows above an ancestor
// cover this window as well, and every parent's client area limits it.
region window::visible_area(bool client) const {
  region area{client ? client_screen_rect() : screen_rect()};
  for (const window* w = this; w != nullptr; w = w->parent_) {
    const window* first = w->parent_ != nullptr ? w->parent_->first_child_ : app_.first_top_level_;
    // Siblings after this one are above it. For the topmost, next_ is already the first, so the
    // loop does not run.
    for (const window* s = w->next_; s != first; s = s->next_) {
      if (s->is_visible()) area = subtract(area, s->screen_rect());
    }
    if (w->parent_ != nullptr) area = intersect(area, w->parent_->client_screen_rect());
  }
  if (client) {
    for (const window* c : children()) {
      if (c->is_visible()) area = subtract(area, c->screen_rect());
    }
  }
  const point size = app_.term().size();
  return intersect(area, {0, 0, size.x, size.y});
}

void window::paint(msg& kind) {
  const bool frame = dynamic_cast<msg_ncpaint*>(&kind) != nullptr;
  const rect origin = frame ? screen_rect() : client_screen_rect();
  // Handlers draw in coordinates starting at (0, 0) of the frame or client area, while the
  // clipping region is in screen coordinates.
  draw_context dc(app_.term(), {origin.left, origin.top}, visible_area(!frame));
  if (frame) {
    on_ncpaint(dc);
    needs_ncpaint_ = false;
  } else if (dynamic_cast<msg_erase*>(&kind) != nullptr) {
    on_erase(dc);
    // invalid_ is kept, so the window still counts as needing paint after the erase.
    needs_erase_ = false;
  } else {
    on_paint(dc);
    needs_erase_ = false;
    // Cleared after on_paint, so areas invalidated from inside that handler are dropped as well.
    invalid_.clear();
  }
  if (dc.drew()) app_.screen_changed();
  refresh_ancestor_flags();
}

// Translates each message kind into its virtual handler. Drawing messages count as handled
// whatever the handler returns; kinds not listed here, commands among them, fall through to sink
// and return false unless a derived class takes them.
bool window::handle_message(msg& m) {
  if (auto* c = dynamic_cast<msg_char*>(&m)) return on_char(c->key);
  if (dynamic_cast<msg_paint*>(&m) != nullptr || dynamic_cast<msg_erase*>(&m) != nullptr ||
      dynamic_cast<msg_ncpaint*>(&m) != nullptr) {
    paint(m);
    return true;
  }
  if (auto* t = dynamic_cast<msg_timer*>(&m)) return on_timer(t->id);
  if (auto* mouse = dynamic_cast<msg_mouse*>(&m)) return on_mouse(mouse->pressed, mouse->x, mouse->y);
  if (auto* f = dynamic_cast<msg_focus*>(&m)) return on_focus(f->gained, f->other);
  if (auto* a = dynamic_cast<msg_activate*>(&m)) return on_activate(a->active, a->other);
  if (dynamic_cast<msg_settext*>(&m) != nullptr) return on_settext();
  if (dynamic_cast<msg_show*>(&m) != nullptr) return on_show();
  if (dynamic_cast<msg_hide*>(&m) != nullptr) return on_hide();
  if (dynamic_cast<msg_size*>(&m) != nullptr) return on_size();
  return sink::handle_message(m);
}

bool window::on_settext() {
  invalidate_frame();
  return true;
}

bool window::on_erase(draw_context& dc) {
  dc.fill(client_area());
  return true;
}

// Only a top-level window that is active gets a bold frame.
bool window::on_ncpaint(draw_context& dc) {
  const unsigned sides = style_ & style_border;
  if (sides == 0) return false;
  const unsigned attributes = parent_ == nullptr && app_.active() == this ? attr_bold : attr_none;
  const rect whole{0, 0, rect_.width(), rect_.height()};
  dc.border(whole, sides, attributes);
  // In a window 20 wide the caption may take 15 columns, 3 to 17, with the left tee at 18 and the
  // corner at 19.
  if ((style_ & (style_border | style_caption)) == (style_border | style_caption) && whole.width() > 6) {
    // The caption sits in the top border between a right tee at column 2
    // and a left tee after it, cut to leave the corner free.
    std::string shown = caption_;
    while (caption_width(shown) > whole.width() - 5 && !shown.empty()) shown.pop_back();
    dc.put_char(2, 0, glyph_rtee, attributes);
    const int width = dc.put_string(3, 0, shown, attributes);
    dc.put_char(3 + width, 0, glyph_ltee, attributes);
  }
  return true;
}

}  // namespace chui
