/*
 * Runs a console program in a tmux server of its own, types into it and reads back what it draws.
 * The constructor starts a detached session on a shell script, and every later action is a
 * separate tmux command sent through the same socket. Reading goes one way: a capture is decoded,
 * split into rows and joined into a screen, and each call captures afresh, so two calls may see
 * different moments. The script leaves the process id, errors, terminal settings and exit status
 * as files in the scratch directory, where the remaining methods find them.
 */
#include "tests/e2e/console/tmux_console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/eventually.h"
#include "tests/support/run_program.h"

namespace tarv::testing {

namespace {

// VT100 line-drawing characters as tmux keeps them.
std::string box_character(char c) {
  // Used only while line drawing is on: "lqk" becomes "┌─┐". Characters without a mapping, line
  // ends among them, pass unchanged.
  switch (c) {
    case 'j':
      return "┘";
    case 'k':
      return "┐";
    case 'l':
      return "┌";
    case 'm':
      return "└";
    case 'n':
      return "┼";
    case 'q':
      return "─";
    case 't':
      return "├";
    case 'u':
      return "┤";
    case 'v':
      return "┴";
    case 'w':
      return "┬";
    case 'x':
      return "│";
    default:
      return std::string(1, c);
  }
}

// capture-pane -e output without its attributes, line-drawing shown.
std::string decode(const std::string& raw) {
  std::string out;
  bool line_drawing = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\x0e') {
      line_drawing = true;
    } else if (c == '\x0f') {
      line_drawing = false;
    } else if (c == '\x1b') {
      if (i + 1 < raw.size() && raw[i + 1] == '[') {
        // Skips a sequence such as ESC [ 1 ; 3 1 m: i stops on the final byte, here "m", and the
        // outer loop steps over it. A sequence cut off at the end of the input just ends the loop.
        i += 2;
        while (i < raw.size() && (raw[i] < 0x40 || raw[i] > 0x7e)) ++i;
      } else if (i + 1 < raw.size() && (raw[i + 1] == '(' || raw[i + 1] == ')')) {
        // Three bytes such as ESC ( B are dropped; only the shift bytes 0x0e and 0x0f switch line
        // drawing.
        i += 2;
      } else {
        ++i;
      }
    } else {
      out += line_drawing ? box_character(c) : std::string(1, c);
    }
  }
  return out;
}

std::string quoted(const std::string& s) {
  // Inside single quotes the shell takes everything literally except the quote itself, which is
  // closed, escaped and reopened: it's becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// The socket path is made from dir_, so dir_ must stay declared before socket_. The program is
// quoted as one word and cannot carry arguments.
tmux_console::tmux_console(pid_t net_of, int width, int height, const std::string& program)
    : socket_(dir_.file("tmux")) {
  // With tmux's status line off, the pane gets the full height asked for.
  dir_.write("tmux.conf", "set -g status off\nset -g default-terminal screen\n");
  // The pane's shell outlives the console's Ctrl-C: a trap (unlike an
  // ignored signal) is not passed on to the console.
  dir_.write("console.sh", "trap : INT\necho $$ >" + quoted(dir_.file("shell.pid")) + "\n" + "nsenter --net=/proc/" +
                               std::to_string(net_of) + "/ns/net " + quoted(program) + " 2>" +
                               quoted(dir_.file("errors")) + "\n" + "echo $? >" + quoted(dir_.file("status.tmp")) +
                               "\n" + "stty -a >" + quoted(dir_.file("stty")) + "\n" + "mv " +
                               quoted(dir_.file("status.tmp")) + " " + quoted(dir_.file("status")) + "\n" +
                               "echo console ended\n"
                               "exec sleep 600\n");
  // The script ends in a sleep, so the last screen can still be read after the console has ended.
  tmux({"-f", dir_.file("tmux.conf"), "new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height),
        "sh " + quoted(dir_.file("console.sh"))});
}

// This runs before dir_ is destroyed, so the socket is still there to reach the server.
tmux_console::~tmux_console() { tmux({"kill-server"}); }

std::string tmux_console::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> all{"tmux", "-S", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(all).output;
}

void tmux_console::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args{"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

// With -l tmux does not look up key names: "Tab" is typed as three letters.
void tmux_console::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void tmux_console::resize(int width, int height) {
  tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::vector<std::string> tmux_console::rows() const {
  std::vector<std::string> lines;
  std::istringstream in(decode(tmux({"capture-pane", "-p", "-e"})));
  for (std::string line; std::getline(in, line);) {
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

std::string tmux_console::screen() const {
  std::string all;
  for (const std::string& line : rows()) all += line + "\n";
  return all;
}

std::string tmux_console::row(int y) const {
  const auto lines = rows();
  return y < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(y)] : std::string();
}

bool tmux_console::wait_until(const std::function<bool(const std::string&)>& condition,
                              std::chrono::milliseconds deadline) const {
  std::string last;
  // The condition may run many times, each on a new capture; the last one is kept for the failure
  // message.
  if (eventually([&] { return condition(last = screen()); }, deadline)) return true;
  ADD_FAILURE() << "the screen did not come as expected; it shows:\n" << last << "errors: " << errors();
  return false;
}

bool tmux_console::wait_for(const std::string& text, std::chrono::milliseconds deadline) const {
  std::string last;
  // Rows are joined by line ends, so the text must lie within one row.
  if (eventually([&] { return (last = screen()).find(text) != std::string::npos; }, deadline)) return true;
  ADD_FAILURE() << "the screen does not show \"" << text << "\"; it shows:\n" << last << "errors: " << errors();
  return false;
}

std::optional<int> tmux_console::wait_exit(std::chrono::milliseconds deadline) const {
  const std::string status = dir_.file("status");
  // The script renames the status file into place after writing the terminal settings, so once it
  // has content both are complete.
  if (!eventually([&] { return !read_file(status).empty(); }, deadline)) return std::nullopt;
  return std::stoi(read_file(status));
}

std::string tmux_console::terminal_settings() const { return read_file(dir_.file("stty")); }

std::string tmux_console::errors() const { return read_file(dir_.file("errors")); }

pid_t tmux_console::console_pid() const {
  const std::string shell = read_file(dir_.file("shell.pid"));
  if (shell.empty()) return 0;
  // The pane's shell runs nsenter, which execs the console.
  const program_result children = run_program({"pgrep", "-P", std::to_string(std::stoi(shell))});
  // Once the console has ended and the shell has become the sleep, there is no child and the
  // result is 0.
  return children.output.empty() ? 0 : static_cast<pid_t>(std::stoi(children.output));
}

std::string screen_fixture(const std::string& name) {
  return read_file(TARV_SOURCE_DIR "/tests/e2e/console/screens/" + name);
}

void expect_screen(const tmux_console& console, const std::string& name, int first_row) {
  std::string shown;
  // There is no waiting here: the caller must first have waited for the finished screen.
  const auto rows = console.rows();
  for (std::size_t y = static_cast<std::size_t>(first_row); y < rows.size(); ++y) shown += rows[y] + "\n";
  const char* write = std::getenv("TARV_WRITE_SCREENS");
  if (write != nullptr && std::string(write) == "1") {
    // In this mode nothing is compared, so whatever is on the screen becomes the expectation.
    std::ofstream(TARV_SOURCE_DIR "/tests/e2e/console/screens/" + name, std::ios::binary) << shown;
    return;
  }
  EXPECT_EQ(shown, screen_fixture(name)) << "screen " << name;
}

}  // namespace tarv::testing
