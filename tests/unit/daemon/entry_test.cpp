// tarvd's entry: the version block, the start-up failures, and the orderly
// shut-down after a failing work item, run in a child process inside a
// private network namespace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "daemon/core/build_info.h"
#include "daemon/core/system_actions.h"
#include "daemon/core/terminate.h"
#include "daemon/core/work_queue.h"
#include "daemon/daemon_entry.h"
#include "daemon/logs/log_manager.h"
#include "daemon/mcmd/handler_impl.h"
#include "tests/support/main_loop.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;

// Runs the daemon's entry in two ways. Runs expected to return at once go through run_entry in the
// test process with the streams captured, while a daemon that has to come up runs in a forked
// child. The fixture points TARVD_CONFIG_PATH at a scratch directory before either kind of run.
// For a child the order is start, wait until answers succeeds, send a test command, wait_exit, and
// only then read the event log and the stderr file. The argument vector points into the by-value
// strings, and its closing null is not counted in argc.
int run_entry(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return kvnd::daemon_main(static_cast<int>(args.size()), argv.data());
}

TEST(version_block, seven_lines_with_crlf) {
  ::setenv("TARVD_CONFIG_PATH", "/nonexistent/tarvd.conf", 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_entry({"tarvd", "--version"}), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, kvnd::build::version_block());
  EXPECT_THAT(printed, testing::MatchesRegex("Version: 1\\.5\\.1\r\n"
                                             "Revision: [0-9]+\r\n"
                                             "Revision ID: [^\r\n]+\r\n"
                                             "Revision Date: [A-Za-z?]+ [0-9]+, [0-9]{4}\r\n"
                                             "Compiler: [^\r\n]+\r\n"
                                             "Build User: [^\r\n]+\r\n"
                                             "Build Date: [^\r\n]+\r\n"));
}

TEST(usage, help_alone_prints_it_without_files) {
  ::setenv("TARVD_CONFIG_PATH", "/nonexistent/tarvd.conf", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_entry({"tarvd", "--help"}), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("Usage: tarvd [--version | --help]\n"));
  // No attempt to read the (missing) root file.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(version_block, revision_dates) {
  EXPECT_EQ(kvnd::build::format_revision_date("2026-02-07 10:00:00 +0100"), "Febuary 7, 2026");
  EXPECT_EQ(kvnd::build::format_revision_date("2024-12-31 23:59:59 +0000"), "December 31, 2024");
  // Months 13 and 0 lie just outside 1 to 12. Only the month name is replaced; day and year are
  // still printed, the day without its leading zero.
  EXPECT_EQ(kvnd::build::format_revision_date("2024-13-01 00:00:00 +0000"), "??? 1, 2024");
  EXPECT_EQ(kvnd::build::format_revision_date("2024-00-01 00:00:00 +0000"), "??? 1, 2024");
}

// A unit's configuration in a scratch directory, its event log read from
// the ring file after the daemon has gone.
class entry : public testing::Test {
 protected:
  entry() {
    kvnd::system_actions::run({TARV_SOURCE_DIR "/scripts/make-unit-state", dir.path().string(), "ETHERNET-MODE=false",
                               "ETHERNET-DEVICE=v0", "IP-ADDRESS=10.77.0.1"});
    ::setenv("TARVD_CONFIG_PATH", dir.file("tarvd.conf").c_str(), 1);
  }

  // Runs the entry in a child (stderr to a file) that also answers two test
  // commands: 0x7E queues a failing work item, 0x7D queues kvnd::terminate.
  void start(std::vector<std::string> args) {
    // The parent returns with the child's pid. The child never returns from here, because it
    // leaves through _exit and so cannot run the rest of the test or the fixture's destructor a
    // second time.
    child = ::fork();
    if (child != 0) return;
    ::freopen(dir.file("stderr").c_str(), "w", stderr);
    // _exit does not flush stdio, so buffered text would be missing from the file the parent reads
    // later.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    ::chdir(dir.file("work").c_str());
    // The handlers only post the throwing item, so the exception arises in the main queue's work
    // and not inside the handling of the command. The object lives until _exit, and so outlasts
    // the whole daemon run.
    struct test_commands {
      void fail(kvnd::multicommand::request&, kvnd::multicommand::response&) {
        kvnd::main_queue().post(kvnd::make_one_use([] { throw std::runtime_error("work item failed"); }));
      }
      void end(kvnd::multicommand::request&, kvnd::multicommand::response&) {
        kvnd::main_queue().post(kvnd::make_one_use([] { throw kvnd::terminate{}; }));
      }
      kvnd::multicommand::handler_impl<test_commands> handlers{
          *this, {{0x7E, &test_commands::fail}, {0x7D, &test_commands::end}}};
    } commands;
    ::_exit(run_entry(std::move(args)));
  }

  // Probes with a version command and a short limit so that it can be repeated while the daemon
  // comes up. Only a time-out counts as "not yet"; another exception passes through and fails the
  // test.
  bool answers() {
    try {
      kvnd::multicommand::transaction t(net::ipv4::loopback(), 1, 200ms, code::version);
      t.send();
      return true;
    } catch (const kvnd::multicommand::timeout&) {
      return false;
    }
  }

  void send(std::uint8_t code) {
    kvnd::multicommand::transaction t(net::ipv4::loopback(), 1, 2000ms, code);
    t.send();
  }

  // Blocks until the child ends. A child killed by a signal gives -1, which cannot be mistaken for
  // the expected exit code 0.
  int wait_exit() {
    int status = 0;
    ::waitpid(child, &status, 0);
    // The pid has been reaped and may be reused, so the destructor must not signal it any more.
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Call it after wait_exit, when the daemon no longer writes the file. It reads from age 0 until
  // no entry is found and puts the severity before each text, as in "4 Started.".
  std::vector<std::string> events() {
    kvnd::log_manager::ring ring;
    ring.open(dir.file("event.log"));
    std::vector<std::string> texts;
    for (std::uint32_t age = 0; auto e = ring.read_at(age); ++age) {
      texts.push_back(std::to_string(e->severity) + " " + std::string(e->text_view()));
    }
    return texts;
  }

  ~entry() override {
    // Reached with a live child when a test stops early, for example at a failed ASSERT. The check
    // also matters because kill with pid -1 would signal every process it may reach.
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  // Members are destroyed after the destructor's body, so the child is gone before its directory
  // is.
  scratch_dir dir;
  pid_t child = -1;
};

TEST_F(entry, missing_root_file_ends_with_its_message) {
  ::setenv("TARVD_CONFIG_PATH", dir.file("missing.conf").c_str(), 1);
  testing::internal::CaptureStderr();
  // Start-up failures are told by the message alone; the exit code is 0 here as well.
  EXPECT_EQ(run_entry({"tarvd"}), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Cannot continue, unable to open root param file!"));
}

TEST_F(entry, missing_default_file_ends_with_its_message) {
  std::filesystem::remove(dir.file("tarvd-default.conf"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_entry({"tarvd"}), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Cannot continue, unable to open default config file!"));
}

TEST_F(entry, failing_work_item_is_a_critical_event_and_an_orderly_end) {
  std::filesystem::remove(dir.file("tarvd-active.conf"));  // runs on defaults
  // "--version" prints the block only when it stands alone. With a second argument the daemon
  // starts, which the answered probe shows.
  start({"tarvd", "--version", "ignored"});
  ASSERT_TRUE(eventually(([&] { return answers(); }), 10s));
  send(0x7E);
  EXPECT_EQ(wait_exit(), 0);
  // The exception's text becomes an event of severity 0, and the daemon still exits with 0 instead
  // of aborting.
  EXPECT_THAT(events(), testing::ElementsAre("4 Started.", "0 work item failed"));
  EXPECT_THAT(read_file(dir.file("stderr")), testing::HasSubstr("work item failed"));
}

TEST_F(entry, help_beside_another_argument_starts_the_daemon) {
  start({"tarvd", "--help", "ignored"});
  ASSERT_TRUE(eventually(([&] { return answers(); }), 10s));
  send(0x7D);
  EXPECT_EQ(wait_exit(), 0);
  EXPECT_THAT(events(), testing::ElementsAre("4 Started."));
}

TEST_F(entry, terminate_ends_without_an_event) {
  start({"tarvd"});
  ASSERT_TRUE(eventually(([&] { return answers(); }), 10s));
  send(0x7D);
  EXPECT_EQ(wait_exit(), 0);
  // kvnd::terminate travels the same path as the failing item, yet adds nothing after "4
  // Started.".
  EXPECT_THAT(events(), testing::ElementsAre("4 Started."));
}

TEST_F(entry, failing_start_ends_without_started) {
  // The line is appended to the existing defaults, so the rest of the configuration stays usable
  // and the unknown device is what stops the start. 19 is Linux's ENODEV.
  dir.write("tarvd-default.conf", read_file(dir.file("tarvd-default.conf")) + "ETHERNET-DEVICE#0=nosuchdev0\r\n");
  start({"tarvd"});
  EXPECT_EQ(wait_exit(), 0);
  // An empty log shows that "Started." is not written ahead of a start that then fails.
  EXPECT_THAT(events(), testing::IsEmpty());
  EXPECT_THAT(read_file(dir.file("stderr")), testing::HasSubstr("No such device (19)"));
}

}  // namespace
