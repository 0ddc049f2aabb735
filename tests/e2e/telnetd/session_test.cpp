// telnetd's sessions, end to end: raw telnet from the test's client, the
// real server, and small shell scripts as login programs that report what
// they see on their terminal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/telnetd/harness.h"
#include "tests/support/run_program.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::HasSubstr;

const std::string port = std::to_string(telnetd_port);
const bytes opening_commands = hex("FF FD 01 FF FD 21 FF FB 01 FF FB 03");

// Asks for two lines and reports them with the terminal's size as it was
// when the first one came.
const char* const ask_script =
    "printf 'ready> '\n"
    "read line\n"
    "echo \"size: $(stty size)\"\n"
    "echo \"got: $line\"\n"
    "read line\n"
    "echo \"then: $line\"\n"
    "exec cat\n";

class telnetd_session : public testing::Test {
 protected:
  void start(const std::string& script) {
    server = std::make_unique<telnetd_server>(
        dir, std::vector<std::string>{"-p", port, "-l", write_script(dir, "login", script)});
  }

  scratch_dir dir;
  std::unique_ptr<telnetd_server> server;
};

TEST_F(telnetd_session, opening_commands_come_first_then_the_login_program) {
  start(ask_script);
  telnet_client client;
  ASSERT_TRUE(client.wait_for("ready> "));
  EXPECT_EQ(to_hex(client.received()), to_hex(opening_commands + text("ready> ")));
}

// The issue file goes out before the login program, a carriage return put
// before each newline (which the terminal then sends as CR LF).
TEST_F(telnetd_session, issue_file_is_shown_first) {
  dir.write("issue.net", "Welcome\nto the unit\n");
  start(ask_script);
  telnet_client client;
  ASSERT_TRUE(client.wait_for("ready> "));
  EXPECT_EQ(to_hex(client.received()), to_hex(opening_commands + text("Welcome\r\r\nto the unit\r\r\nready> ")));
}

struct client_case {
  const char* name;
  std::vector<bytes> sends;  // each its own TCP segment, a moment apart
  std::vector<bytes> expected;
};

void PrintTo(const client_case& c, std::ostream* out) { *out << c.name; }

class client_bytes : public telnetd_session, public testing::WithParamInterface<client_case> {};

TEST_P(client_bytes, reach_the_program_as_its_terminal_input) {
  start(ask_script);
  telnet_client client;
  ASSERT_TRUE(client.wait_for("ready> "));
  for (const bytes& segment : GetParam().sends) {
    client.send(segment);
    // Not a wait for anything: a pause so that the server reads the
    // segments apart (were they read together the case still holds).
    std::this_thread::sleep_for(30ms);
  }
  for (const bytes& wanted : GetParam().expected) {
    EXPECT_TRUE(client.wait_for(wanted)) << "no " << to_hex(wanted) << " in " << to_hex(client.received());
  }
}

const bytes will_naws = hex("FF FB 1F");
const bytes do_naws = hex("FF FD 1F");
const bytes size_80x24 = hex("FF FA 1F 00 50 00 18 FF F0");
const bytes enter = hex("0D 00");  // what a telnet client sends for Return

INSTANTIATE_TEST_SUITE_P(
    telnet, client_bytes,
    testing::Values(
        client_case{"window_size_offer_is_accepted", {will_naws}, {do_naws}},
        client_case{"window_size_sets_rows_and_columns",
                    {will_naws, size_80x24, text("hi") + enter},
                    {do_naws, text("size: 24 80\r\n"), text("got: hi\r\n")}},
        client_case{"data_after_commands_in_the_same_read",
                    {will_naws + size_80x24 + text("hi") + enter},
                    {do_naws, text("size: 24 80\r\n"), text("got: hi\r\n")}},
        client_case{"iac_split_from_its_command",
                    {text("h") + hex("FF"), hex("FB 1F") + text("i") + enter},
                    {do_naws, text("got: hi\r\n")}},
        client_case{"window_size_split_across_reads",
                    {hex("FF FA 1F 00"), hex("84 00"), hex("2B FF"), hex("F0") + text("hi") + enter},
                    {text("size: 43 132\r\n"), text("got: hi\r\n")}},
        client_case{
            "no_window_size_without_a_report", {text("hi") + enter}, {text("size: 0 0\r\n"), text("got: hi\r\n")}},
        client_case{"other_commands_are_dropped",
                    {hex("FF FD 18 FF FA 18 01 FF F0 FF F1") + text("hi") + enter},
                    {text("got: hi\r\n")}},
        client_case{"cr_lf_ends_one_line", {text("hi\r\nthere\r\n")}, {text("got: hi\r\n"), text("then: there\r\n")}},
        client_case{"cr_nul_ends_one_line",
                    {text("hi") + enter + text("there") + enter},
                    {text("got: hi\r\n"), text("then: there\r\n")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(telnetd_session, sessions_at_once_stay_apart) {
  start(ask_script);
  telnet_client first;
  telnet_client second;
  ASSERT_TRUE(first.wait_for("ready> "));
  ASSERT_TRUE(second.wait_for("ready> "));
  first.send(will_naws + size_80x24 + text("alpha") + enter);
  second.send(text("bravo") + enter);
  EXPECT_TRUE(first.wait_for("size: 24 80\r\ngot: alpha\r\n"));
  EXPECT_TRUE(second.wait_for("size: 0 0\r\ngot: bravo\r\n"));
  EXPECT_FALSE(first.has_received("bravo"));
  EXPECT_FALSE(second.has_received("alpha"));
  EXPECT_FALSE(second.has_received(std::string(do_naws.begin(), do_naws.end())));
}

// The login program here ignores hang-ups and never reads its terminal, so
// only the server's kill ends it.
TEST_F(telnetd_session, closing_the_connection_kills_the_login_program) {
  start("trap '' HUP\necho \"pid: $$.\"\nexec sleep 600\n");
  telnet_client client;
  ASSERT_TRUE(client.wait_for(".\r\n"));
  const std::string said(client.received().begin(), client.received().end());
  const pid_t program = std::stoi(said.substr(said.find("pid: ") + 5));
  ASSERT_EQ(::kill(program, 0), 0);
  client.close();
  EXPECT_TRUE(eventually([&] { return ::kill(program, 0) < 0 && errno == ESRCH; }));
}

TEST_F(telnetd_session, login_program_ending_closes_the_connection) {
  start("echo bye\n");
  telnet_client client;
  EXPECT_TRUE(client.wait_closed());
  EXPECT_TRUE(client.has_received("bye\r\n"));
}

TEST_F(telnetd_session, login_program_that_cannot_start_says_so_to_the_client) {
  start("echo started\nexec cat\n");
  telnet_client first;  // so that the server has started
  ASSERT_TRUE(first.wait_for("started"));
  std::filesystem::remove(dir.file("login"));
  telnet_client client;
  EXPECT_TRUE(client.wait_closed());
  EXPECT_TRUE(client.has_received("execv: No such file or directory"));
}

// A session leader in its terminal's foreground, with the terminal as its
// controlling terminal and the settings a telnet client expects.
TEST_F(telnetd_session, login_program_owns_a_proper_terminal) {
  start(
      "echo \"stat: $(ps -o stat= -p $$)\"\n"
      ": </dev/tty && echo 'controlling tty'\n"
      "stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icrnl -e -ixoff -e onlcr -e tab3 | sort | tr '\\n' ' '\n"
      "echo .\n");
  telnet_client client;
  ASSERT_TRUE(client.wait_closed());
  EXPECT_TRUE(client.has_received("stat: Ss+\r\n"));
  EXPECT_TRUE(client.has_received("controlling tty\r\n"));
  EXPECT_TRUE(client.has_received("-ixoff echo icrnl onlcr tab3 .\r\n"));
}

TEST_F(telnetd_session, ctrl_c_in_the_output_is_noted) {
  start("printf 'a\\003b\\n'\nexec cat\n");
  telnet_client client;
  ASSERT_TRUE(client.wait_for(text("a") + hex("03") + text("b\r\n")));
  EXPECT_TRUE(eventually([&] { return server->err() == "found <CTRL>-<C> in data!\n"; }));
}

// Far more than the buffers hold, each way: every byte arrives, in order.
TEST_F(telnetd_session, long_output_reaches_the_client_whole) {
  start("seq 1 30000\n");
  telnet_client client;
  ASSERT_TRUE(client.wait_closed(20s));
  std::string expected;
  for (int n = 1; n <= 30000; ++n) expected += std::to_string(n) + "\r\n";
  EXPECT_EQ(client.received(), opening_commands + text(expected));
}

TEST_F(telnetd_session, long_input_reaches_the_program_whole) {
  start("stty -echo\necho ready.\nexec cat >\"$0.received\"\n");
  telnet_client client;
  ASSERT_TRUE(client.wait_for("ready.\r\n"));
  bytes input;
  std::string expected;
  for (int n = 0; n < 400; ++n) {
    const std::string line = "line " + std::to_string(n) + " " + std::string(static_cast<std::size_t>(n % 150), 'x');
    // Commands here and there, cut through by the rings' ends wherever they fall.
    input = input + (n % 7 == 0 ? will_naws : bytes{}) + text(line) + (n % 5 == 0 ? size_80x24 : bytes{}) + enter;
    expected += line + "\n";
  }
  client.send(input);
  EXPECT_TRUE(eventually([&] { return read_file(dir.file("login.received")) == expected; }, 20s))
      << read_file(dir.file("login.received")).size() << " of " << expected.size() << " bytes arrived";
}

// Random bytes, telnet commands among them, neither stop the server nor
// disturb another session.
TEST_F(telnetd_session, garbage_from_a_client_harms_nothing) {
  start(ask_script);
  telnet_client bystander;
  ASSERT_TRUE(bystander.wait_for("ready> "));
  telnet_client noisy;
  std::mt19937 random(2029);
  for (int round = 0; round < 32; ++round) {
    bytes garbage(256);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(random() % 2 == 0 ? 240 + random() % 16 : random() % 256);
    noisy.send(garbage);
    noisy.drain();
  }
  bystander.send(will_naws + size_80x24 + text("still here") + enter);
  EXPECT_TRUE(bystander.wait_for("size: 24 80\r\ngot: still here\r\n"));
  telnet_client newcomer;
  EXPECT_TRUE(newcomer.wait_for("ready> "));
  EXPECT_FALSE(server->ended());
}

}  // namespace

namespace {

// CPU time (user and system, in clock ticks) the process has used so far.
long cpu_ticks(pid_t pid) {
  std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  // The name in field 2 has no blanks here; utime and stime are fields 14, 15.
  for (int i = 1; i < 14; ++i) stat >> field;
  long user = 0, system = 0;
  stat >> user >> system;
  return user + system;
}

// The lowest descriptor number the process has free.
int lowest_free_descriptor(pid_t pid) {
  std::set<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  int free = 0;
  while (open.count(free) != 0) ++free;
  return free;
}

}  // namespace

// With its descriptors used up, the server waits for a session to end
// instead of spinning on a connection it cannot take, and then takes it.
TEST(telnetd_descriptors, used_up_the_server_waits_then_takes_the_waiting_client) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime opens descriptors of its own while it checks
  // the server's error path, and stops the server when it cannot.
  GTEST_SKIP() << "a sanitized server cannot run out of descriptors cleanly; the plain build runs this";
#endif
  scratch_dir dir;
  telnetd_server server(dir, {"-p", port, "-l", "/bin/cat"});
  telnet_client first;
  first.send(text("one\r"));
  ASSERT_TRUE(first.wait_for("one"));

  // No descriptor to spare from now on.
  const std::string limit = std::to_string(lowest_free_descriptor(server.pid()));
  ASSERT_EQ(run_program({"prlimit", "--pid", std::to_string(server.pid()), "--nofile=" + limit + ":" + limit}).status,
            0);

  telnet_client second;  // connected, waiting in the listener's backlog
  second.send(text("two\r"));
  EXPECT_FALSE(second.wait_for(text("two"), 1s));
  const long before = cpu_ticks(server.pid());
  std::this_thread::sleep_for(2s);
  EXPECT_LT(cpu_ticks(server.pid()) - before, ::sysconf(_SC_CLK_TCK) / 5) << "busy while it cannot accept";

  first.close();
  EXPECT_TRUE(second.wait_for(text("two")));
}
