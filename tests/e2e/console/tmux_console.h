#pragma once
// tarvc in a real terminal: a tmux pane of a given size running the console
// in a unit's network namespace (so that 127.0.0.1:49155 is that unit's
// daemon). Keys go in with send-keys; the screen comes back from
// capture-pane with the line-drawing characters as box characters. The
// console's standard error goes to a file (sanitizer reports land there),
// and when it ends its exit status and the terminal's settings are kept.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace tarv::testing {

class tmux_console {
 public:
  // Runs program (tarvc, or another console program) in the network
  // namespace of process `net_of`.
  tmux_console(pid_t net_of, int width, int height, const std::string& program = TARVC_PATH);
  tmux_console(const tmux_console&) = delete;
  tmux_console& operator=(const tmux_console&) = delete;
  ~tmux_console();

  // One send-keys call: tmux key names ("Escape", "Tab", "NPage", "F5",
  // "C-c") or single characters.
  void keys(const std::vector<std::string>& names);
  void key(const std::string& name) { keys({name}); }
  // Text typed as it is.
  void type(const std::string& text);
  void resize(int width, int height);

  // The screen, one string per row, blanks at the ends removed.
  std::vector<std::string> rows() const;
  std::string screen() const;
  std::string row(int y) const;

  // Waits (10 s at most) until the screen shows the text; fails the test
  // with the screen otherwise.
  bool wait_for(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  bool wait_until(const std::function<bool(const std::string&)>& condition,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

  // After the console ended: its exit status, and `stty -a` of its terminal.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  std::string terminal_settings() const;
  // What the console wrote to standard error.
  std::string errors() const;
  // The console's process id while it runs (0 if unknown).
  pid_t console_pid() const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  scratch_dir dir_;
  std::string socket_;
};

// The rows of a screen fixture file in tests/e2e/console/screens.
std::string screen_fixture(const std::string& name);
// The screen from row `first_row` on against its fixture. With
// TARV_WRITE_SCREENS=1 in the environment the fixture is written from the
// screen instead, for review.
void expect_screen(const tmux_console& console, const std::string& name, int first_row = 0);

}  // namespace tarv::testing
