// The toolkit on a terminal in memory: repaint and clipping, accelerators,
// keyboard navigation, the queue, timers, structural errors, the controls
// and the message box.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "console/chui/button.h"
#include "console/chui/checkbox.h"
#include "console/chui/dialog.h"
#include "console/chui/edit.h"
#include "console/chui/keys.h"
#include "console/chui/label.h"
#include "console/chui/list_view.h"
#include "console/chui/message_dialog.h"
#include "console/chui/timer_list.h"
#include "tests/unit/console/chui/memory_terminal.h"

namespace {

using namespace tarv::testing;
using chui::rect;
using chui::rect_at;

// Fills its client area with one letter.
class filler : public chui::window {
 public:
  filler(chui::window* parent, char letter, unsigned style, rect where)
      : window(parent, "", style | chui::style_visible, where), letter_(letter) {}
  bool on_paint(chui::draw_context& dc) override {
    // Coordinates are relative to the client area, so a border stays untouched: the bordered 12x5
    // window in the first test has 10x3 cells to fill.
    for (int y = 0; y < client_area().height(); ++y)
      dc.put_repeated(0, y, std::string(1, letter_), client_area().width());
    ++paints;
    return true;
  }
  int paints = 0;

 private:
  char letter_;
};

// Records what reaches it.
class recorder : public chui::window {
 public:
  explicit recorder(chui::window* parent = nullptr) : window(parent, "", chui::style_visible, rect_at(0, 0, 1, 1)) {}
  bool on_char(int key) override {
    keys.push_back(key);
    return true;
  }
  bool on_timer(unsigned id) override {
    timers.push_back(id);
    return true;
  }
  std::vector<int> keys;
  std::vector<unsigned> timers;
};

// A message that counts its releases.
struct counted : chui::msg_char {
  // Must be made with new, because release deletes the object. The count lives with the caller, so
  // it can still be read once the message is gone.
  explicit counted(int* releases) : msg_char('x'), releases_(releases) {}
  void release() override {
    ++*releases_;
    delete this;
  }
  int* releases_;
};

// Each test gets its own screen and application. The screen is declared first because the
// application is built on it, and members are destroyed in reverse order. The windows are locals
// of the test body, so they go before both.
class toolkit : public testing::Test {
 protected:
  memory_terminal screen{40, 12};
  chui::application app{screen};
};

// The lower window covers columns 0 to 11 of rows 0 to 4, the upper one columns 6 to 17 of rows 2
// to 6. The child, cut to its parent, keeps columns 8 to 11 of rows 3 and 4. These lie wholly
// under the upper window, so no c shows until that is hidden.
TEST_F(toolkit, overlapping_windows_clip_each_other_and_their_children) {
  filler lower(nullptr, 'a', 0, rect_at(0, 0, 12, 5));
  filler upper(nullptr, 'b', chui::style_border | chui::style_caption, rect_at(6, 2, 12, 5));
  upper.set_text("Up");
  filler child(&lower, 'c', 0, rect_at(8, 3, 10, 4));  // reaches out of its parent
  ASSERT_TRUE(pump(app));
  const std::string expected =
      "aaaaaaaaaaaa\n"
      "aaaaaaaaaaaa\n"
      "aaaaaa+-+Up+-----+\n"
      "aaaaaa|bbbbbbbbbb|\n"
      "aaaaaa|bbbbbbbbbb|\n"
      "      |bbbbbbbbbb|\n"
      "      +----------+\n";
  EXPECT_EQ(screen.text().substr(0, expected.size()), expected);

  // Repainting the lower window alone leaves the upper one as it was.
  const int before = upper.paints;
  lower.invalidate();
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(screen.text().substr(0, expected.size()), expected);
  // The count is needed because a needless repaint of the upper window would leave the same
  // picture.
  EXPECT_EQ(upper.paints, before);
  // Hiding the upper window uncovers the lower one and its child.
  upper.hide();
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(screen.row(3).substr(0, 18), "aaaaaaaacccc      ");
}

TEST_F(toolkit, accelerators_are_underlined_and_a_double_ampersand_is_one) {
  chui::label plain(nullptr, "Save && Exit", rect_at(0, 0, 20, 1));
  chui::label marked(nullptr, "&Print", rect_at(0, 1, 20, 1));
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(screen.row(0).substr(0, 12), "Save & Exit ");
  EXPECT_EQ(screen.attributes_at(5, 0) & chui::attr_underline, 0u);
  EXPECT_EQ(screen.row(1).substr(0, 6), "Print ");
  EXPECT_NE(screen.attributes_at(0, 1) & chui::attr_underline, 0u);
  EXPECT_EQ(screen.attributes_at(1, 1) & chui::attr_underline, 0u);
  // Zero means there is no accelerator: a pair does not count, and neither does an ampersand with
  // no letter after it. In the second caption the search must go past the pair to reach the x.
  EXPECT_EQ(chui::accelerator("Save && Exit"), 0);
  EXPECT_EQ(chui::accelerator("Save && E&xit"), 'x');
  EXPECT_EQ(chui::accelerator("Final &"), 0);
  EXPECT_EQ(chui::caption_width("Save && E&xit"), 11);
}

// A dialog with four tab stops and a label that is none. Members are built in the order of their
// declaration, and that is the order Tab follows, so moving one changes the steps the tests
// expect. The border shifts the controls by one: a child at (1, 1) appears on the screen at (2,
// 2).
class three_buttons : public chui::dialog {
 public:
  three_buttons()
      : dialog(nullptr, "Choose", chui::style_border | chui::style_caption | chui::style_visible,
               rect_at(0, 0, 30, 8)) {}
  bool on_command(chui::msg_command& m) override {
    if (dynamic_cast<chui::msg_bnclick*>(&m) != nullptr) clicked.push_back(m.id);
    return true;
  }
  chui::button first{this, "&First", 1, 1, 1};
  chui::label caption{this, "Save && &Edit:", rect_at(1, 2, 14, 1)};
  chui::edit field{this, 15, 2, 10, 4};
  chui::button second{this, "&Second", 1, 3, 2};
  chui::button third{this, "&Third", 12, 3, 3};
  std::vector<unsigned> clicked;
};

// Each step starts from the focus the step before left, so the order of the table matters. Cursor
// keys are tried from buttons alone, because the edit field uses them for its caret.
TEST_F(toolkit, tab_and_cursor_keys_move_the_focus_among_tab_stops_and_wrap) {
  three_buttons d;
  app.set_focus(&d);
  struct step {
    int key;
    chui::window* focus;
  };
  const step steps[] = {
      {chui::keys::tab, &d.first},  // from the dialog itself to the first
      {chui::keys::tab, &d.field},   {chui::keys::tab, &d.second},
      {chui::keys::right, &d.third}, {chui::keys::tab, &d.first},  // wraps
      {chui::keys::up, &d.third},    {chui::keys::left, &d.second},
      {chui::keys::down, &d.third},  {'e', &d.field},  // a label's accelerator names the next tab stop
  };
  for (const step& s : steps) {
    screen.press(s.key);
    ASSERT_TRUE(pump(app));
    EXPECT_EQ(app.focus(), s.focus) << "after key " << s.key;
  }
  // In the edit field letters are text; Tab leaves it.
  screen.type("ab");
  screen.press(chui::keys::tab);
  // Tab has moved on to the second button, so T acts as an accelerator here. Case does not matter:
  // e found "&Edit:" above, and T finds "&Third".
  screen.press('T');
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(d.field.text(), "ab");
  EXPECT_EQ(app.focus(), &d.third);
  EXPECT_THAT(d.clicked, testing::ElementsAre(3u)) << "an accelerator selects its button";
  screen.press(' ');
  ASSERT_TRUE(pump(app));
  EXPECT_THAT(d.clicked, testing::ElementsAre(3u, 3u));
}

TEST_F(toolkit, keys_without_a_focus_window_are_dropped_and_f12_redraws) {
  recorder r;
  screen.press('a');
  // The key is taken and lost here. Were it kept, r would receive it after set_focus and its list
  // would start with a.
  ASSERT_TRUE(pump(app));
  app.set_focus(&r);
  screen.press('b');
  screen.press(chui::keys::f12);
  ASSERT_TRUE(pump(app));
  EXPECT_THAT(r.keys, testing::ElementsAre('b'));
  EXPECT_EQ(screen.redraws, 1);
}

TEST_F(toolkit, a_click_presses_the_button_under_the_pointer) {
  three_buttons d;
  ASSERT_TRUE(pump(app));
  // The position is the dialog's border plus the button's place plus an offset into it: 1 + 12 + 2
  // = 15 across and 1 + 3 = 4 down.
  screen.click(1 + 12 + 2, 1 + 3);  // inside "<Third>"
  screen.click(1 + 1, 1 + 1);       // on "<First>"'s bracket
  screen.click(25, 6);              // on the dialog, no button
  ASSERT_TRUE(pump(app));
  EXPECT_THAT(d.clicked, testing::ElementsAre(3u, 1u));
  EXPECT_EQ(app.focus(), &d.first);
  EXPECT_EQ(app.capture(), nullptr);
}

TEST_F(toolkit, a_message_to_a_destroyed_window_is_released_unhandled) {
  int releases = 0;
  // destroy() ends the window but not the C++ object, which this pointer keeps alive, so its
  // address can still serve as a target and its keys can be read at the end.
  auto r = std::make_unique<recorder>();
  app.post_message(r.get(), new counted(&releases));
  app.post_message(r.get(), new counted(&releases));
  r->destroy();
  EXPECT_EQ(releases, 2) << "destroying drops what waits for it";
  app.post_message(r.get(), new counted(&releases));
  ASSERT_TRUE(pump(app));
  // A message posted after the destruction must be released too, at the latest when the queue is
  // pumped. send_message below releases its message before it returns, and reports false because
  // nothing handled it.
  EXPECT_EQ(releases, 3);
  EXPECT_TRUE(r->keys.empty());
  EXPECT_FALSE(app.send_message(r.get(), new counted(&releases)));
  EXPECT_EQ(releases, 4);
}

TEST_F(toolkit, a_post_from_another_thread_wakes_the_wait) {
  recorder r;
  std::thread poster([&] {
    // The delay lets the pump below empty the queue first, so that get_message has nothing to
    // return and must wait for this post.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app.post_message(&r, new chui::msg_char('z'));
  });
  ASSERT_TRUE(pump(app));  // the window's first repaint
  chui::application::envelope e;
  ASSERT_TRUE(app.get_message(e));  // waits until the post arrives
  poster.join();
  EXPECT_EQ(e.target, &r);
  app.dispatch_message(e);
  EXPECT_THAT(r.keys, testing::ElementsAre('z'));
}

TEST(timer_list, timers_due_at_the_same_instant_keep_the_order_they_were_set_in) {
  chui::timer_list timers;
  const auto now = chui::timer_list::clock::now();
  chui::window* const a = nullptr;
  for (unsigned id : {1u, 2u, 3u}) timers.set(a, id, std::chrono::milliseconds(10), false, now);
  timers.set(a, 0, std::chrono::milliseconds(5), false, now);
  timers.set(a, 2, std::chrono::milliseconds(10), false, now);  // set again: goes last
  std::vector<unsigned> fired;
  while (auto due = timers.take_due(now + std::chrono::milliseconds(10))) fired.push_back(due->id);
  // Timer 0 was set later than the first three but is due 5 ms earlier. Timer 2 appears once,
  // since setting the same window and id again replaces the waiting one. A timer due exactly at
  // the given time counts as due.
  EXPECT_THAT(fired, testing::ElementsAre(0u, 1u, 3u, 2u));
}

TEST_F(toolkit, periodic_timers_fire_again_and_stop_when_killed) {
  recorder r;
  app.set_timer(&r, 7, 20, true);
  app.set_timer(&r, 8, 1, false);
  const auto count = [&](unsigned id) { return std::count(r.timers.begin(), r.timers.end(), id); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count(7) < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(pump(app));
  }
  EXPECT_GE(count(7), 3);
  EXPECT_EQ(count(8), 1);
  app.kill_timer(&r, 7);
  const auto fired = r.timers.size();
  // More than two periods of 20 ms, so a timer that survived kill_timer would have fired by the
  // next pump.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(r.timers.size(), fired);
}

TEST_F(toolkit, windows_on_screen_cannot_be_moved_or_restacked) {
  filler top(nullptr, 't', 0, rect_at(0, 0, 5, 5));
  filler child(&top, 'c', 0, rect_at(0, 0, 2, 2));
  filler sibling(&top, 's', 0, rect_at(1, 1, 2, 2));
  const auto message = [](auto&& call) {
    try {
      call();
    } catch (const std::logic_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { child.move_window(rect_at(1, 1, 2, 2)); }), "cannot move window while visible!");
  EXPECT_EQ(message([&] { child.bring_to_top(); }), "cannot change window's z-order while visible!");
  top.hide();  // a hidden ancestor is enough
  EXPECT_EQ(message([&] { child.move_window(rect_at(1, 1, 2, 2)); }), "no error");
  EXPECT_EQ(message([&] { child.bring_to_top(); }), "no error");
  EXPECT_EQ(top.children().back(), &child);
  top.show();
  ASSERT_TRUE(pump(app));
  // Both children now cover columns 1 and 2 of this row; the c shows that the raised one is drawn
  // over its sibling.
  EXPECT_EQ(screen.row(1).substr(0, 5), "tcctt");
}

TEST_F(toolkit, the_quit_message_ends_the_loop_with_its_code) {
  app.quit(7);
  EXPECT_EQ(app.run(), 7);
}

TEST_F(toolkit, edit_fields_insert_delete_and_hide_passwords) {
  three_buttons d;
  chui::edit secret(&d, 1, 4, 12, 9, chui::style_variant, 6);
  app.set_focus(&d.field);
  // The steps: hello with the caret at 5, two moves left to 3, Backspace leaves helo with the
  // caret at 2, the second one leaves hlo at 1, dc removes the l at the caret and leaves ho, and X
  // makes hXo with the caret at 2.
  screen.type("hello");
  screen.press(chui::keys::left);
  screen.press(chui::keys::left);
  screen.press(chui::keys::backspace);
  screen.press(chui::keys::erase);  // Backspace as most terminals send it
  screen.press(chui::keys::dc);
  screen.type("X");
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(d.field.text(), "hXo");
  ASSERT_TRUE(screen.cursor.has_value());
  // Across, the dialog's border 1, the field's column 15, its bracket 1 and the caret's index 2
  // give 19; down, border 1 and row 2 give 3.
  EXPECT_EQ(*screen.cursor, (chui::point{1 + 15 + 1 + 2, 1 + 2}));
  app.set_focus(&secret);
  screen.type("abcdefgh");  // limited to six
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(secret.text(), "abcdef");
  EXPECT_EQ(screen.row(5).substr(2, 12), "[******    ]");
  // Focus selects the whole text: typing replaces it.
  app.set_focus(&d.field);
  screen.type("new");
  ASSERT_TRUE(pump(app));
  EXPECT_EQ(d.field.text(), "new");
  // The caret goes when its field does.
  d.destroy();
  EXPECT_FALSE(screen.cursor.has_value());
}

TEST_F(toolkit, check_boxes_toggle_and_the_no_clear_variant_stays_set) {
  three_buttons d;
  chui::checkbox box(&d, "&Check", 1, 4, 5);
  chui::checkbox radio(&d, "&Radio", 12, 4, 6, chui::style_variant | chui::style_variant2);
  app.set_focus(&box);
  screen.press(' ');
  screen.press('r');
  screen.press(' ');
  ASSERT_TRUE(pump(app));
  EXPECT_TRUE(box.checked());
  EXPECT_TRUE(radio.checked());
  EXPECT_EQ(screen.row(5).substr(2, 22), "[*] Check  (*) Radio  ");
  // The r both moved to the second box and set it. The Space after it left the box set but still
  // sent a click, hence the second 6.
  EXPECT_THAT(d.clicked, testing::ElementsAre(5u, 6u, 6u));
}

TEST_F(toolkit, list_views_draw_columns_and_refuse_rows_they_do_not_have) {
  chui::list_view list(nullptr, rect_at(0, 0, 20, 7), {{"Id", 3}, {"Name", 20}});
  list.set_item(list.add_row(), 0, "1");
  const auto second = list.add_row(true);
  list.set_item(second, 0, "2");
  list.set_item(second, 1, "far too long a name");
  ASSERT_TRUE(pump(app));
  // Name asks for 20 columns but gets what is left: 20 less two borders, the 3 of Id and one
  // separator is 14, which cuts the name after "far too long a".
  const std::string expected =
      "+---+--------------+\n"
      "|Id |Name          |\n"
      "+---+--------------+\n"
      "|1  |              |\n"
      "|2  |far too long a|\n"
      "|   |              |\n"
      "+---+--------------+\n";
  EXPECT_EQ(screen.text().substr(0, expected.size()), expected);
  EXPECT_NE(screen.attributes_at(1, 4) & chui::attr_bold, 0u);
  // Seven rows less the two borders, the header and the rule under it leave 3.
  EXPECT_EQ(list.visible_rows(), 3);
  try {
    list.item(2, 0);
    FAIL() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "invalid item index");
  }
}

// Runs a message box and answers it with a key once it is drawn; the
// screen as it was while the box was up.
std::string shown_box(memory_terminal& screen, chui::application& app, const std::string& caption,
                      const std::string& text, int type, int answer, int& result) {
  // Has no visible style and an empty area, so it does not disturb the picture; it is there to own
  // the timer.
  class reader : public chui::window {
   public:
    reader(memory_terminal& s, int key) : window(nullptr, "", 0, {}), screen_(s), key_(key) {}
    bool on_timer(unsigned) override {
      // The picture is taken before the key is queued, because the answer closes the box.
      seen = screen_.text();
      screen_.press(key_);
      return true;
    }
    std::string seen;

   private:
    memory_terminal& screen_;
    int key_;
  };
  reader r(screen, answer);
  // Set before show, which returns after the answer: the timer has to fire while the box is
  // waiting. It is a single shot, so the key is pressed once.
  app.set_timer(&r, 1, 10, false);
  result = chui::message_dialog::show(caption, text, type);
  return r.seen;
}

TEST(message_box, a_long_text_wraps_inside_the_screen) {
  memory_terminal screen{80, 24};
  chui::application app{screen};
  const std::string rule =
      "Password must have either upper/lower case or digits/characters combination! Try again with another one.";
  int result = 0;
  const std::string text = shown_box(screen, app, "Error", rule, chui::message_dialog::information, ' ', result);
  EXPECT_EQ(result, 1);
  // The box takes the full 80 columns, 78 of them inside the border. The first line has 76
  // characters, so a space and "Try" no longer fit and the text breaks there.
  EXPECT_THAT(text,
              testing::HasSubstr("+-+Error+----------------------------------------------------------------------+\n"
                                 "|Password must have either upper/lower case or digits/characters combination!  |\n"
                                 "|Try again with another one.                                                   |\n"
                                 "|                                     <OK>                                     |\n"
                                 "+------------------------------------------------------------------------------+\n"));
  EXPECT_EQ(screen.text(), std::string(24, '\n')) << "the box leaves a bare screen bare";
}

TEST(message_box, answers_follow_the_buttons) {
  memory_terminal screen{80, 24};
  chui::application app{screen};
  struct answer_case {
    int type;
    int key;
    int result;
  };
  // With two buttons the first answers 3 and the second 4, while a lone OK answers 1. Escape
  // counts as No.
  const answer_case cases[] = {
      {chui::message_dialog::yes_no, 'y', 3},
      {chui::message_dialog::yes_no, 'n', 4},
      {chui::message_dialog::yes_no, chui::keys::escape, 4},
      {chui::message_dialog::ok_cancel, 'o', 3},
      {chui::message_dialog::ok_cancel, 'c', 4},
      {chui::message_dialog::information, ' ', 1},
  };
  for (const answer_case& c : cases) {
    int result = 0;
    shown_box(screen, app, "Are you sure?", "This will log you out!", c.type, c.key, result);
    EXPECT_EQ(result, c.result);
  }
  int result = 0;
  // The box is 26 columns wide, 22 of text, 2 spare and 2 of border, and is centred: (80 - 26) / 2
  // leaves 27 blanks to its left.
  EXPECT_THAT(shown_box(screen, app, "Are you sure?", "This will log you out!", chui::message_dialog::yes_no,
                        chui::keys::enter, result),
              testing::HasSubstr("                           +-+Are you sure?+--------+\n"
                                 "                           |This will log you out!  |\n"
                                 "                           |      <Yes>  <No>       |\n"
                                 "                           +------------------------+\n"));
  EXPECT_EQ(result, 3) << "the first button has the focus";
}

// A terminal below the minimum or above the largest it can show: nothing is
// drawn and keys are dropped, the screen says what size is needed, and all
// is drawn again once the terminal fits.
TEST(unfit_terminal, is_asked_to_change_and_draws_again_once_resized) {
  constexpr int unbounded = std::numeric_limits<int>::max();
  struct unfit_case {
    const char* name;
    chui::point start, most, fitting;
    std::vector<std::string> said;
  };
  const unfit_case cases[] = {
      {"small",
       {60, 20},
       {unbounded, unbounded},
       {80, 24},
       {"The console needs a terminal of at least 80x24", "This one is 60x20: please enlarge it."}},
      {"large",
       {200, 30},
       {100, 50},
       {100, 30},
       {"The console needs a terminal of at most 100x50 characters. This",
        "This one is 200x30: please make it\nsmaller."}},
  };
  for (const unfit_case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_terminal screen{c.start.x, c.start.y};
    screen.most = c.most;
    chui::application app{screen};
    app.set_minimum_size({80, 24}, "The console");
    // The width is raised to the minimum and then cut to the largest: 60 columns give 80, and 200
    // give 100.
    EXPECT_EQ(app.layout_size().x, std::min(std::max(c.start.x, 80), c.most.x)) << "laid out within both bounds";
    filler page(nullptr, 'p', 0, rect_at(0, 0, c.fitting.x, c.fitting.y));
    recorder keys;
    app.set_focus(&keys);
    screen.press('k');
    ASSERT_TRUE(pump(app));
    for (const std::string& text : c.said) EXPECT_THAT(screen.text(), testing::HasSubstr(text));
    // In the small case this is the full width of 60, so empty strings are compared below; in the
    // large case columns 100 to 199 must be blank.
    const int shown = std::min(c.start.x, c.most.x);
    for (int y = 0; y < c.start.y; ++y) {
      EXPECT_EQ(screen.row(y).substr(static_cast<std::size_t>(shown)), std::string(c.start.x - shown, ' '))
          << "nothing beyond the largest size, row " << y;
    }
    EXPECT_EQ(page.paints, 0);
    EXPECT_TRUE(keys.keys.empty());
    screen.resize(c.fitting.x, c.fitting.y);
    ASSERT_TRUE(pump(app));
    // The last row lies clear of the recorder's single cell at the origin. Filled over its whole
    // width, it shows that the new size is in use.
    EXPECT_EQ(screen.row(c.fitting.y - 1), std::string(static_cast<std::size_t>(c.fitting.x), 'p'));
  }
}

}  // namespace
