// The curses header's function-like macros would clash with the members.
#define NCURSES_NOMACROS
#include "console/chui/curses_terminal.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "console/chui/keys.h"

namespace chui {

// read() hands curses codes on unchanged, so these constants must equal the curses ones; a
// mismatch stops the build.
static_assert(keys::down == KEY_DOWN && keys::up == KEY_UP && keys::left == KEY_LEFT && keys::right == KEY_RIGHT);
static_assert(keys::backspace == KEY_BACKSPACE && keys::dc == KEY_DC && keys::home == KEY_HOME && keys::end == KEY_END);
static_assert(keys::f5 == KEY_F(5) && keys::f12 == KEY_F(12) && keys::back_tab == KEY_BTAB);
static_assert(keys::npage == KEY_NPAGE && keys::ppage == KEY_PPAGE);

namespace {

chtype line_piece(int ch) {
  switch (ch) {
    case glyph_hline:
      return ACS_HLINE;
    case glyph_vline:
      return ACS_VLINE;
    case glyph_ulcorner:
      return ACS_ULCORNER;
    case glyph_urcorner:
      return ACS_URCORNER;
    case glyph_llcorner:
      return ACS_LLCORNER;
    case glyph_lrcorner:
      return ACS_LRCORNER;
    case glyph_ltee:
      return ACS_LTEE;
    case glyph_rtee:
      return ACS_RTEE;
    case glyph_ttee:
      return ACS_TTEE;
    case glyph_btee:
      return ACS_BTEE;
    case glyph_plus:
      return ACS_PLUS;
    default:
      return static_cast<chtype>(ch);
  }
}

chtype curses_attributes(unsigned attributes) {
  chtype a = A_NORMAL;
  if (attributes & attr_bold) a |= A_BOLD;
  if (attributes & attr_reverse) a |= A_REVERSE;
  if (attributes & attr_underline) a |= A_UNDERLINE;
  if (attributes & attr_standout) a |= A_STANDOUT;
  return a;
}

volatile std::sig_atomic_t resized = 0;

extern "C" void note_resize(int) { resized = 1; }

// The terminal's own size; none when it does not tell (not a terminal, or
// a size of 0, which leaves the size to the terminal description).
std::optional<point> window_size() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return point{size.ws_col, size.ws_row};
}

point within_largest(point size) {
  return {std::min(size.x, curses_terminal::largest_size.x), std::min(size.y, curses_terminal::largest_size.y)};
}

// Curses reads LINES and COLUMNS before the terminal's size: set for the
// start only, so that it starts no larger than the largest size.
class start_size {
 public:
  explicit start_size(point size) {
    for (auto& [name, value] : {std::pair{&names_[0], size.y}, std::pair{&names_[1], size.x}}) {
      if (const char* old = std::getenv(*name)) saved_.emplace_back(*name, old);
      ::setenv(*name, std::to_string(value).c_str(), 1);
    }
  }
  ~start_size() {
    for (const char* name : names_) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name, value.c_str(), 1);
  }
  start_size(const start_size&) = delete;
  start_size& operator=(const start_size&) = delete;

 private:
  const char* names_[2] = {"LINES", "COLUMNS"};
  std::vector<std::pair<const char*, std::string>> saved_;
};

}  // namespace

curses_terminal::curses_terminal() {
  // A handler of its own before curses starts: curses then leaves resizes to
  // this terminal, which keeps them within the largest size.
  struct sigaction action {};
  action.sa_handler = note_resize;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, nullptr);
  const std::optional<point> real = window_size();
  {
    std::optional<start_size> held;
    if (real && within_largest(*real) != *real) held.emplace(within_largest(*real));
    ::initscr();
  }
  size_ = real && within_largest(*real) != *real ? *real : point{getmaxx(stdscr), getmaxy(stdscr)};
  ::cbreak();
  ::noecho();
  ::nonl();
  ::curs_set(0);
  ::keypad(stdscr, TRUE);
  ::nodelay(stdscr, TRUE);
  ::mousemask(ALL_MOUSE_EVENTS, nullptr);
  ::mouseinterval(0);
  // Escape alone must not wait a second for a sequence that never comes.
  ::set_escdelay(25);
  ::def_prog_mode();
}

curses_terminal::~curses_terminal() { restore(); }

// stdscr is null until initscr has run, and isendwin is true once the screen was left, so the
// destructor can follow an explicit restore without a second endwin.
void curses_terminal::restore() {
  if (stdscr != nullptr && !::isendwin()) ::endwin();
}

point curses_terminal::size() const { return size_; }

void curses_terminal::follow_resize() {
  const std::optional<point> real = window_size();
  if (!real) return;
  const point shown = within_largest(*real);
  // Curses queues a KEY_RESIZE with each resize it makes: only real changes.
  if (shown != point{getmaxx(stdscr), getmaxy(stdscr)}) ::resizeterm(shown.y, shown.x);
  size_ = *real;
}

void curses_terminal::put(int x, int y, int ch, unsigned attributes) {
  ::mvaddch(y, x, line_piece(ch) | curses_attributes(attributes));
}

void curses_terminal::clear() { ::erase(); }

void curses_terminal::flush() {
  // Every put moves the curses cursor, so it has to return to the caret just before the refresh.
  if (cursor_) ::move(cursor_->y, cursor_->x);
  ::refresh();
}

void curses_terminal::set_cursor(std::optional<point> at) {
  // Visibility changes at once, but the position is only stored and takes effect at the next
  // flush.
  cursor_ = at;
  ::curs_set(at ? 1 : 0);
}

// Leaving and re-entering screen mode restores the terminal settings; redrawwin then marks every
// line as damaged, so that flush sends the whole screen again.
void curses_terminal::redraw() {
  ::endwin();
  ::refresh();
  ::redrawwin(stdscr);
  flush();
}

std::optional<input> curses_terminal::read() {
  if (resized != 0) {
    resized = 0;
    follow_resize();
    return input{input::resize, 0, false, {}};
  }
  for (;;) {
    const int ch = ::getch();
    if (ch == ERR) return std::nullopt;
    if (ch == KEY_RESIZE) {
      // Curses tells of the resize it was given (or one it found itself).
      follow_resize();
      return input{input::resize, 0, false, {}};
    }
    if (ch != KEY_MOUSE) return input{input::key, ch, false, {}};
    MEVENT event{};
    if (::getmouse(&event) != OK) continue;
    if (event.bstate & BUTTON1_PRESSED) return input{input::mouse, 0, true, {event.x, event.y}};
    if (event.bstate & BUTTON1_RELEASED) return input{input::mouse, 0, false, {event.x, event.y}};
  }
}

int curses_terminal::input_descriptor() const { return STDIN_FILENO; }

void curses_terminal::show_fatal(const std::string& message) {
  const int columns = std::max(COLS, 20);
  // Room for the message, two borders and a blank on either side. On 80 columns a 10-character
  // message gives width 24 at column 28; one of 100 characters gives width 80 and is cut to 76.
  const int width = std::min(columns, std::max(static_cast<int>(message.size()) + 4, 24));
  WINDOW* w = ::newwin(4, width, std::max(0, (LINES - 4) / 2), (columns - width) / 2);
  if (w == nullptr) return;
  ::box(w, 0, 0);
  ::mvwaddstr(w, 1, 2, "Fatal Exception");
  ::mvwaddnstr(w, 2, 2, message.c_str(), width - 4);
  ::curs_set(0);
  ::wrefresh(w);
  ::flushinp();
  ::nodelay(w, FALSE);
  ::keypad(w, TRUE);
  ::wgetch(w);
  ::delwin(w);
}

}  // namespace chui
