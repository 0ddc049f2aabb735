// tarvc in a real terminal (tmux) against the real tarvd in its sandbox:
// the menus and their layout, navigation and the log-out question, the
// status line and the unit status page, terminal sizes, the ways out
// (Ctrl-C, SIGTERM) and a daemon that stops answering.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/mcmd/catalogue.h"
#include "tests/e2e/console/tmux_console.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/unit_harness.h"

extern char** environ;

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::HasSubstr;

// The terminal of an ended console is back in its ordinary mode.
void expect_restored(const tmux_console& console) {
  const std::string settings = console.terminal_settings();
  EXPECT_THAT(settings, testing::ContainsRegex("[ ;]icanon[ ;\n]")) << settings;
  EXPECT_THAT(settings, testing::ContainsRegex("[ ;]echo[ ;\n]")) << settings;
  EXPECT_THAT(settings, testing::ContainsRegex("[ ;]icrnl[ ;\n]")) << settings;
  EXPECT_TRUE(console.wait_for("console ended"));
}

std::string up_time(const tmux_console& console) {
  for (const std::string& row : console.rows()) {
    if (row.find("System Up Time :") != std::string::npos) return row.substr(22);
  }
  return {};
}

TEST(console, menus_navigation_and_the_log_out_question) {
  unit u;
  tmux_console console(u.pid(), 80, 24);
  ASSERT_TRUE(console.wait_for("err modem config"));  // the first status line
  expect_screen(console, "main_menu_80x24.txt");

  console.key("c");
  ASSERT_TRUE(console.wait_for("Configuration Menu"));
  expect_screen(console, "configuration_menu_80x24.txt");
  console.key("Escape");
  ASSERT_TRUE(console.wait_for("<About>"));

  console.key("o");
  ASSERT_TRUE(console.wait_for("Operations Menu"));
  expect_screen(console, "operations_menu_80x24.txt");
  // Deeper, then back one page at a time.
  console.key("e");
  ASSERT_TRUE(console.wait_for("Started."));
  console.key("Escape");
  ASSERT_TRUE(console.wait_for("<Reset TARV>"));
  console.key("Escape");
  ASSERT_TRUE(console.wait_for("<About>"));

  // Escape on the main page asks; No keeps the console running.
  console.key("Escape");
  ASSERT_TRUE(console.wait_for("This will log you out!"));
  expect_screen(console, "log_out_question_80x24.txt");
  console.key("n");
  ASSERT_TRUE(console.wait_until([](const std::string& s) { return s.find("log you out") == std::string::npos; }));
  EXPECT_THAT(console.row(0), HasSubstr("Main Menu"));

  // About, then Exit and Yes end it with 0.
  console.key("a");
  ASSERT_TRUE(console.wait_for("All Rights Reserved"));
  EXPECT_THAT(console.screen(), HasSubstr("Version 1.5.1"));
  console.key("Escape");
  ASSERT_TRUE(console.wait_until([](const std::string& s) { return s.find("Rights") == std::string::npos; }));
  console.key("x");
  ASSERT_TRUE(console.wait_for("This will log you out!"));
  console.key("y");
  EXPECT_EQ(console.wait_exit(), 0);
  expect_restored(console);
  EXPECT_EQ(console.errors(), "");
}

TEST(console, unit_status_page_refreshes_and_counts_the_up_time) {
  unit u;
  tmux_console console(u.pid(), 80, 24);
  ASSERT_TRUE(console.wait_for("<About>"));
  console.key("s");
  ASSERT_TRUE(console.wait_for("Managing SKM :      unknown"));
  const std::string page = console.screen();
  for (const char* row : {"Transmit Status :   Disabled", "Last Position :     0.000000,0.000000",
                          "Heading Position :  0.00", "Handoff Mode :      Automatic", "Stealth Mode :      Disabled",
                          "Acu Status :        N/A", "Modem Status :      N/A"}) {
    EXPECT_THAT(page, HasSubstr(row));
  }
  EXPECT_THAT(page,
              testing::ContainsRegex("Last Poll :         [0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  EXPECT_THAT(page, testing::ContainsRegex("System Up Time :    0 days, 0 hours, 0 minutes, [0-9]+ seconds"));

  // Without automatic refresh the page stands still.
  const std::string first = up_time(console);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(up_time(console), first);

  // With it, the up time moves on every second; the stealth flag set
  // meanwhile reaches the page with the next update.
  console.key("a");
  ASSERT_TRUE(console.wait_for("[*] Automatic"));
  std::string seen = up_time(console);
  for (int change = 0; change < 3; ++change) {
    ASSERT_TRUE(console.wait_until([&](const std::string&) { return up_time(console) != seen; }, 3s));
    seen = up_time(console);
  }
  u.call(code::set_stealth_mode, {1});
  ASSERT_TRUE(console.wait_for("Stealth Mode :      Enabled", 4s));

  // The choice is remembered for the next status page; Reset answers.
  console.key("Escape");
  ASSERT_TRUE(console.wait_for("<About>"));
  console.key("s");
  ASSERT_TRUE(console.wait_for("[*] Automatic"));
  console.key("t");
  ASSERT_TRUE(console.wait_for("Stealth Mode :      Enabled"));
  EXPECT_THAT(console.screen(), testing::Not(HasSubstr("Failed")));
  EXPECT_EQ(console.errors(), "");
}

TEST(console, a_small_terminal_is_asked_to_grow_and_a_large_one_keeps_the_layout) {
  unit u;
  tmux_console console(u.pid(), 70, 20);
  ASSERT_TRUE(console.wait_for("The TARV console needs a terminal of at least 80x24"));
  EXPECT_THAT(console.screen(), HasSubstr("70x20: please enlarge it."));
  console.key("c");  // dropped while the screen is too small
  console.resize(80, 24);
  ASSERT_TRUE(console.wait_for("Tx off"));
  expect_screen(console, "main_menu_80x24.txt");

  console.resize(120, 30);
  ASSERT_TRUE(console.wait_until([&](const std::string&) { return console.row(0).size() > 80; }));
  const auto rows = console.rows();
  const auto menu = screen_fixture("main_menu_80x24.txt");
  // The same menu geometry; the status line spreads to the new width.
  std::istringstream expected(menu);
  std::string line;
  std::getline(expected, line);
  EXPECT_EQ(rows[0], "Main Menu           err modem config" + std::string(110 - 36, ' ') + "Tx off");
  for (int y = 1; std::getline(expected, line); ++y) EXPECT_EQ(rows[static_cast<std::size_t>(y)], line) << "row " << y;

  // The event log uses the larger screen for more rows.
  console.keys({"o"});
  ASSERT_TRUE(console.wait_for("Operations Menu"));
  console.key("e");
  ASSERT_TRUE(console.wait_for("Started."));
  EXPECT_EQ(console.rows()[29].substr(0, 3), "└");
  EXPECT_THAT(console.row(3), HasSubstr("Description"));

  ::kill(console.console_pid(), SIGTERM);
  EXPECT_EQ(console.wait_exit(), 128 + SIGTERM);
  expect_restored(console);
  EXPECT_EQ(console.errors(), "");
}

// tarvc on a pseudo-terminal of a size no tmux window takes (a telnet
// client may announce 65535 columns); what it writes is collected.
class pty_console {
 public:
  pty_console(unsigned short columns, unsigned short rows) {
    winsize size{rows, columns, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      ::setenv("TERM", "xterm", 1);
      ::execl(TARVC_PATH, TARVC_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  pty_console(const pty_console&) = delete;
  pty_console& operator=(const pty_console&) = delete;
  ~pty_console() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(master_);
  }

  void resize(unsigned short columns, unsigned short rows) {
    const winsize size{rows, columns, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // Reads until the text has been written since the last call (or the
  // console ends, or the deadline passes).
  bool wait_for(const std::string& text, std::chrono::milliseconds deadline = 10s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      if (written_.find(text) != std::string::npos) {
        written_.erase(0, written_.find(text) + text.size());
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd ready{master_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      char bytes[65536];
      const ssize_t got = ::read(master_, bytes, sizeof bytes);
      if (got <= 0) return false;
      written_.append(bytes, static_cast<std::size_t>(got));
      everything_.append(bytes, static_cast<std::size_t>(got));
    }
  }
  const std::string& everything() const { return everything_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string written_;
  std::string everything_;
};

TEST(console, a_terminal_larger_than_the_console_shows_is_asked_to_shrink) {
  pty_console console(65535, 24);
  ASSERT_TRUE(console.wait_for("at most 1000x400")) << console.everything();
  ASSERT_TRUE(console.wait_for("65535x24")) << console.everything();
  EXPECT_THAT(console.everything(), testing::Not(HasSubstr("Error opening terminal")));
  // Made to fit, it shows the main menu; made too tall, it asks again.
  console.resize(80, 24);
  ASSERT_TRUE(console.wait_for("Main Menu")) << console.everything();
  console.resize(80, 65535);
  ASSERT_TRUE(console.wait_for("80x65535")) << console.everything();
  console.resize(100, 30);
  ASSERT_TRUE(console.wait_for("Main Menu")) << console.everything();
}

TEST(console, a_daemon_that_stops_answering_shows_in_the_status_line_and_in_error_boxes) {
  unit u;
  tmux_console console(u.pid(), 80, 24);
  ASSERT_TRUE(console.wait_for("Tx off"));
  ::kill(u.pid(), SIGKILL);
  u.wait_exit();
  // The action and the status thread wait for the daemon side by side.
  console.keys({"c"});
  ASSERT_TRUE(console.wait_for("Configuration Menu"));
  console.keys({"m"});
  ASSERT_TRUE(console.wait_for("Configure Modem Failed!", 10s));
  EXPECT_THAT(console.screen(), HasSubstr("A timeout occured processing your request!"));
  console.key("Enter");
  ASSERT_TRUE(console.wait_until([](const std::string& s) { return s.find("Failed!") == std::string::npos; }));
  ASSERT_TRUE(
      console.wait_until([](const std::string& s) { return s.substr(0, s.find('\n')).ends_with("unknown NS"); }, 10s));
  console.key("C-c");
  EXPECT_EQ(console.wait_exit(), 128 + SIGINT);
  expect_restored(console);
  EXPECT_EQ(console.errors(), "");
}

TEST(console, a_failure_that_escapes_the_loop_shows_the_fatal_exception_window) {
  unit u;
  tmux_console console(u.pid(), 80, 24, TARV_FATAL_PROBE);
  ASSERT_TRUE(console.wait_for("Fatal Exception"));
  EXPECT_THAT(console.screen(), HasSubstr("the probe failed on purpose"));
  console.key("Enter");
  EXPECT_EQ(console.wait_exit(), 255) << "exit status -1";
  expect_restored(console);
}

// A program of the test's side of the link, ended with the test.
class background {
 public:
  explicit background(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + args[0]);
    }
  }
  background(const background&) = delete;
  background& operator=(const background&) = delete;
  ~background() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

bytes be32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

TEST(console, the_status_line_follows_the_transmit_decision) {
  scratch_dir database, modem_store;
  ASSERT_EQ(run_program({TARV_DEMO_DATABASE, database.path().string()}).status, 0);
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  background modem({TARV_MODEM_SIM, "--model", "MDX50", "--store", modem_store.path().string()});
  // A vessel lying still in the open Atlantic, far from any shore.
  acu_simulator seatel(TARV_SEATEL_SIM, {"--route", "49.5,-20.0", "--speed", "0"}, net::ipv4::any());
  unit_options options;
  options.defaults = {"TICK-DELAY=500", "HANDOFF-TICK-DELAY=1000", "ACU-FREQBANDS=2", "SHORELINE-INHIBIT=10"};
  for (const auto& entry : std::filesystem::directory_iterator(database.path())) {
    options.files.emplace_back("db/" + entry.path().filename().string(), read_file(entry.path().string()));
  }
  unit u(options);
  const std::string lan = u.peer_address().to_string();
  u.call(code::set_modem_address_and_model, be32(u.peer_address().value()) + bytes{58});
  const std::string acu = "tcp " + lan + " " + std::to_string(seatel.endpoint().port);
  u.call(code::set_acu_configuration,
         be32(6) + text("seatel") + be32(static_cast<std::uint32_t>(acu.size())) + text(acu) + be32(2) + be32(0));

  tmux_console console(u.pid(), 80, 24);
  ASSERT_TRUE(console.wait_until(
      [](const std::string& s) {
        const std::string line = s.substr(0, s.find('\n'));
        return line.find("Atlantic West(Atlantic)") == 20 && line.ends_with("Tx on");
      },
      30s));

  // A shoreline distance that reaches Ireland inhibits transmission.
  console.key("c");
  ASSERT_TRUE(console.wait_for("Configuration Menu"));
  console.key("h");
  ASSERT_TRUE(console.wait_for("┤Shoreline Default├"));
  console.type("2000");
  console.keys({"Tab", "Enter"});
  ASSERT_TRUE(console.wait_until(
      [](const std::string& s) {
        const std::string line = s.substr(0, s.find('\n'));
        return line.find("near shoreline") == 20 && line.ends_with("Tx off  NS");
      },
      15s));
  EXPECT_EQ(console.errors(), "");
}

}  // namespace
