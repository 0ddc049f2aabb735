// The configuration command over the real protocol (inside a private network
// namespace), and the factory reset of the flash in a child process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "daemon/core/event.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/params/config_command.h"
#include "tests/support/bytes.h"
#include "tests/support/event_recorder.h"
#include "tests/support/main_loop.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using kvnd::lifecycle;
namespace fs = std::filesystem;

// Saves its tick delay; remembers what it was reloaded with.
class tree_root : public kvnd::parent_manager {
 public:
  // Differs from the 5 and 7 in the files, so a saved value shows whether it came from the tree or
  // from a file.
  std::string tick_delay = "11";
  // Stays empty until a reload gets through, which lets tests check that none happened.
  std::string reloaded_with;
  // Starts as true so that a reload has to set it to false to be noticed.
  bool reloaded_initial = true;
  bool fail_reload = false;

 protected:
  void on_save(kvnd::parameter_set& into) override { into.set("TICK-DELAY", 0, tick_delay); }
  void on_reload(const kvnd::config_arg& arg) override {
    // Throws before anything is recorded, so a refused reload leaves both fields as they were.
    if (fail_reload) throw std::runtime_error("reload refused");
    reloaded_with = arg.params.get_text("TICK-DELAY");
    reloaded_initial = arg.initial;
  }
};

// The three layers in a scratch directory.
struct config_files {
  config_files() {
    fs::create_directory(dir.file("db"));
    // The root file says where the other layers lie. The database path ends in a slash, and both
    // it and the area map point into db, which has to exist before a reset can create files there.
    dir.write("root.conf", "ACTIVE-CONFIG#0=" + dir.file("active.conf") + "\r\nDEFAULT-CONFIG#0=" +
                               dir.file("default.conf") + "\r\nCONFIG-ROOT#0=" + dir.file("db/") +
                               "\r\nCOORDINATED-AREA-MAP#0=" + dir.file("db/cam.bin") + "\r\n");
    // Default 5 and active 7 differ, so the value a test reads tells which layer it came from.
    dir.write("default.conf", "TICK-DELAY#0=5\r\n");
    dir.write("active.conf", "TICK-DELAY#0=7\r\n");
  }
  scratch_dir dir;
};

TEST(configuration, loads_the_three_layers) {
  config_files files;
  kvnd::configuration config;
  config.load(files.dir.file("root.conf"));
  EXPECT_EQ(config.active.get_text("TICK-DELAY"), "7");
  EXPECT_EQ(config.defaults.get_text("TICK-DELAY"), "5");
  // Only the root file names CONFIG-ROOT, yet it is read through active: the root's parameters are
  // part of the merged set.
  EXPECT_EQ(config.active.get_text("CONFIG-ROOT"), files.dir.file("db/"));

  fs::remove(files.dir.file("active.conf"));
  kvnd::configuration without_active;
  without_active.load(files.dir.file("root.conf"));
  // A missing active file is no failure; the defaults show through. The root and default files are
  // both required, as the cases below check.
  EXPECT_EQ(without_active.active.get_text("TICK-DELAY"), "5");

  kvnd::configuration no_root;
  EXPECT_THAT(
      [&] { no_root.load(files.dir.file("missing.conf")); },
      testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Cannot continue, unable to open root param file!")));
  fs::remove(files.dir.file("default.conf"));
  kvnd::configuration no_default;
  EXPECT_THAT([&] { no_default.load(files.dir.file("root.conf")); },
              testing::ThrowsMessage<std::runtime_error>(
                  testing::StrEq("Cannot continue, unable to open default config file!")));
}

class config_command_test : public testing::Test {
 protected:
  config_command_test() {
    config.load(files.dir.file("root.conf"));
    // Nothing starts the tree here, so its state is set by hand. The tests then check that each
    // operation brings it back to running.
    root.set_state(lifecycle::running);
    // Opened on the loop's thread, which goes on answering while the test's own thread waits in
    // send.
    loop.call([&] { unit.open(); });
  }
  ~config_command_test() override {
    // Closed on the loop as well, while the loop and the command are still alive.
    loop.call([&] { unit.close(); });
  }

  // Sends command 0xE3 with payload and returns the result bytes.
  bytes send(const bytes& payload) {
    // One attempt only: a repeated request could carry out the operation twice and, for a save,
    // leave two events where the test expects one.
    kvnd::multicommand::transaction t(net::ipv4::loopback(), 1, 3000ms, code::configuration);
    t.payload().write_bytes(payload.data(), payload.size());
    t.send();
    const auto rest = t.result().rest();
    // Copied out because the transaction ends with this method.
    return bytes(rest.begin(), rest.end());
  }

  config_files files;
  kvnd::configuration config;
  tree_root root;
  event_recorder events;
  main_loop loop;
  // Built before the constructor's body loads config, and so it has to look at config when a
  // command arrives. The failing save below relies on that when it changes active_path.
  kvnd::config_command command{config, root, "secret"};
  kvnd::multicommand::endpoint unit;
};

TEST_F(config_command_test, save_writes_the_tree_into_the_active_file) {
  root.tick_delay = "9";
  // The first four bytes choose the operation, highest byte first: 0 saves, 1 reloads the stored
  // file, 2 resets. An empty result means success.
  EXPECT_EQ(send(hex("00 00 00 00")), bytes{});
  // The file holds what the managers saved and nothing else: 9 from the tree instead of the loaded
  // 7, and none of the root's locations, although the active set contains them.
  EXPECT_EQ(read_file(files.dir.file("active.conf")), "# ParamFile (TARV:1.5.1.1)\r\nTICK-DELAY#0=9\r\n");
  EXPECT_THAT(events.events(), testing::ElementsAre("4/4 Configuration saved."));
  EXPECT_EQ(root.state(), lifecycle::running);

  // Saving again without changes gives the same file.
  const std::string first = read_file(files.dir.file("active.conf"));
  // A save replaces the file; appending would show up here as a second header and value.
  send(hex("00 00 00 00"));
  EXPECT_EQ(read_file(files.dir.file("active.conf")), first);
}

TEST_F(config_command_test, save_that_cannot_write_fails_without_claiming_success) {
  // The parent directory does not exist, so the file cannot be created there.
  config.active_path = files.dir.file("no/such/dir/active.conf");
  const bytes result = send(hex("00 00 00 00"));
  ASSERT_FALSE(result.empty());
  // Failures are answered with 0x81 in front, and the event that claims success must not appear.
  EXPECT_EQ(result[0], 0x81);
  EXPECT_TRUE(events.events().empty());
}

TEST_F(config_command_test, revert_reloads_the_stored_file) {
  // Changed behind the daemon's back: 3 can only arrive by reading the file again, since the set
  // in memory still holds 7.
  files.dir.write("active.conf", "TICK-DELAY#0=3\r\n");
  EXPECT_EQ(send(hex("00 00 00 01")), bytes{});
  EXPECT_EQ(root.reloaded_with, "3");
  EXPECT_FALSE(root.reloaded_initial);
  EXPECT_EQ(root.state(), lifecycle::running);
}

TEST_F(config_command_test, reset_without_flash_reloads_defaults_and_keeps_the_file) {
  const std::string stored = read_file(files.dir.file("active.conf"));
  // With 01 00 after the operation, the reset touches the running tree only. It gets the default 5
  // while the file keeps its 7, which the next load would bring back.
  EXPECT_EQ(send(hex("00 00 00 02 01 00")), bytes{});
  EXPECT_EQ(root.reloaded_with, "5");
  EXPECT_EQ(read_file(files.dir.file("active.conf")), stored);
  EXPECT_THAT(events.events(), testing::ElementsAre("4/0 Active configuration reset to factory defaults"));
}

TEST_F(config_command_test, failing_reload_is_reported_and_the_root_stays_running) {
  root.fail_reload = true;
  // The text of the manager's exception travels to the sender behind the 0x81.
  EXPECT_EQ(send(hex("00 00 00 01")), hex("81") + text("reload refused"));
  EXPECT_EQ(root.state(), lifecycle::running);
}

TEST_F(config_command_test, unknown_operation_does_nothing) {
  // An unknown operation is answered like a success, with an empty result, but neither reloads the
  // tree nor writes an event.
  EXPECT_EQ(send(hex("00 00 00 07")), bytes{});
  EXPECT_EQ(root.reloaded_with, "");
  EXPECT_TRUE(events.events().empty());
}

TEST_F(config_command_test, received_file_is_applied_and_stored) {
  const std::string received = files.dir.write("received.conf", "TICK-DELAY#0=4\r\n");
  // The second argument says whether the file also becomes the active one. With false the tree
  // gets 4 and the stored file keeps 7.
  loop.call([&] { command.apply_file(received, false); });
  EXPECT_EQ(root.reloaded_with, "4");
  EXPECT_EQ(read_file(files.dir.file("active.conf")), "TICK-DELAY#0=7\r\n");

  files.dir.write("received.conf", "OTHER#0=1\r\n");
  loop.call([&] { command.apply_file(received, true); });
  // Neither the stored 7 nor the 4 applied just before survives: a received file replaces the
  // active layer and is not laid over it.
  EXPECT_EQ(root.reloaded_with, "5") << "what the file lacks comes from the defaults";
  // Stored as received, without the header line that a save would write.
  EXPECT_EQ(read_file(files.dir.file("active.conf")), "OTHER#0=1\r\n");
}

// A received file decides values, never where the daemon writes: each of
// the root file's locations refuses the whole file, before any manager or
// the active file changes.
TEST_F(config_command_test, received_file_naming_a_location_is_refused) {
  for (const char* location :
       {"ACTIVE-CONFIG", "APPLICATION-ROOT", "CONFIG-ROOT", "COORDINATED-AREA-MAP", "DEFAULT-CONFIG", "LOG-FILE-PATH",
        "NTP-CONFIG-PATH", "SHORELINE-MAP-DATA", "SHORELINE-MAP-INDEX", "TRACKING-FILE-PATH"}) {
    SCOPED_TRACE(location);
    // The harmless value comes first, so a file applied line by line would already have changed
    // the tree before reaching the location.
    const std::string received =
        files.dir.write("received.conf", std::string("TICK-DELAY#0=4\r\n") + location + "#0=/etc/passwd\r\n");
    // The exception crosses from the loop's thread to the caller. Storing is asked for, so an
    // unchanged active file proves that the check comes before the write.
    EXPECT_THAT([&] { loop.call([&] { command.apply_file(received, true); }); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::StrEq(std::string(location) + " is set by the root parameter file only")));
    EXPECT_EQ(root.reloaded_with, "");
    EXPECT_EQ(read_file(files.dir.file("active.conf")), "TICK-DELAY#0=7\r\n");
  }
}

TEST_F(config_command_test, running_configuration_in_a_temporary_file) {
  root.tick_delay = "13";
  auto file = loop.call([&] { return command.save_to_temporary(); });
  std::string content(256, '\0');
  // The file is read without seeking, so it has to be handed over positioned at its start. The
  // string is then cut to the bytes really read.
  content.resize(file.read_some(content.data(), content.size()));
  EXPECT_EQ(content, "# ParamFile (TARV:1.5.1.1)\r\nTICK-DELAY#0=13\r\n");
  struct stat status {};
  // A link count of 0 means that no directory entry names the file any more; the open descriptor
  // alone keeps it alive.
  ASSERT_EQ(::fstat(file.fd(), &status), 0);
  EXPECT_EQ(status.st_nlink, 0u) << "the temporary file must vanish with its descriptor";
}

// The factory reset of the flash ends the process, so it runs in a forked
// child (which has no other threads) and the parent looks at what it left.
class flash_reset : public testing::Test {
 protected:
  flash_reset() {
    fs::create_directory(files.dir.file("bin"));
    // Records its arguments and its standard input; fails when told to.
    const std::string stub = files.dir.write(
        "bin/chpasswd", "#!/bin/sh\necho \"$@\" > \"" + files.dir.file("chpasswd.args") + "\"\ncat > \"" +
                            files.dir.file("chpasswd.input") + "\"\nexit ${CHPASSWD_STATUS:-0}\n");
    fs::permissions(stub, fs::perms::owner_all);
    // The first three names go with the database. "service-areas-old" and "keep.txt" have to
    // survive, which catches a removal that matches by too short a prefix.
    for (const char* name : {"modem-config-1", "modem-config-2", "service-bounds-1", "service-areas-old", "keep.txt"}) {
      files.dir.write(std::string("db/") + name, "x");
    }
  }

  // Runs the reset in a child; returns its exit status (3: it did not end the process).
  int run_reset(bool database) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("PATH", (files.dir.file("bin") + ":/usr/bin:/bin").c_str(), 1);
      // The parent cannot see the child's memory, so events go to a file. It is opened and closed
      // for each event, so nothing is lost in a buffer when the process ends abruptly.
      struct to_file : kvnd::event_sink {
        std::string path;
        void write(kvnd::severity level, kvnd::category kind, std::string_view text) override {
          std::ofstream(path, std::ios::app)
              << static_cast<int>(level) << "/" << static_cast<int>(kind) << " " << text << "\n";
        }
      } sink;
      sink.path = files.dir.file("events");
      kvnd::set_event_sink(&sink);
      kvnd::configuration config;
      config.load(files.dir.file("root.conf"));
      tree_root root;
      kvnd::config_command command(config, root, "secret");
      // Only puts the reset on the main queue; it happens inside run below.
      command.schedule_flash_reset(database);
      // Queued behind the reset, so it runs only if the reset came back. Then run returns and the
      // child leaves with 3, through _exit so that it does not run the parent's clean-up, such as
      // removing the scratch directory.
      kvnd::main_queue().post(kvnd::make_one_use([] { kvnd::main_queue().stop(); }));
      kvnd::main_queue().run();
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, so a crash is not mistaken for 0 or 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> db_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(files.dir.file("db"))) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, and the tests compare the names in sequence.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Set through chpasswd's standard input, with no argument, before the
  // reset ended the process.
  void expect_factory_password() const {
    // With no arguments the stub's echo writes a lone newline.
    EXPECT_EQ(read_file(files.dir.file("chpasswd.args")), "\n");
    EXPECT_EQ(read_file(files.dir.file("chpasswd.input")), "admin:secret\n");
  }

  config_files files;
};

TEST_F(flash_reset, without_database_removes_the_active_file_and_ends) {
  // Status 0 comes from the reset itself; a reset that returned would give 3.
  EXPECT_EQ(run_reset(false), 0);
  EXPECT_FALSE(fs::exists(files.dir.file("active.conf")));
  EXPECT_THAT(db_files(), testing::ElementsAre("keep.txt", "modem-config-1", "modem-config-2", "service-areas-old",
                                               "service-bounds-1"));
  EXPECT_EQ(read_file(files.dir.file("events")), "3/0 Flash configuration reset to factory defaults.\n");
  expect_factory_password();
}

TEST_F(flash_reset, a_password_that_does_not_change_is_an_event_and_the_reset_goes_on) {
  ::setenv("CHPASSWD_STATUS", "1", 1);
  // The child inherits the variable through fork and passes it to the stub, which then exits with
  // 1.
  EXPECT_EQ(run_reset(false), 0);
  ::unsetenv("CHPASSWD_STATUS");
  EXPECT_FALSE(fs::exists(files.dir.file("active.conf")));
  // The password failure is reported first because the password is set before the files are
  // touched, and the reset still runs to its end.
  EXPECT_EQ(read_file(files.dir.file("events")),
            "0/0 Admin password change failed!\n3/0 Flash configuration reset to factory defaults.\n");
}

TEST_F(flash_reset, with_database_empties_the_service_database_too) {
  EXPECT_EQ(run_reset(true), 0);
  EXPECT_FALSE(fs::exists(files.dir.file("active.conf")));
  // The two modem-config files and service-bounds-1 are gone, while cam.bin and service-areas are
  // newly created.
  EXPECT_THAT(db_files(), testing::ElementsAre("cam.bin", "keep.txt", "service-areas", "service-areas-old"));
  // The length is given because the content ends in a zero byte, which a plain literal would drop:
  // five characters and the zero make 6.
  EXPECT_EQ(read_file(files.dir.file("db/service-areas")), std::string("#sam1\0", 6));
  // Three letters, the byte 1 and five zeros make 9.
  EXPECT_EQ(read_file(files.dir.file("db/cam.bin")), std::string("CAM\x01\0\0\0\0\0", 9));
  EXPECT_EQ(read_file(files.dir.file("events")),
            "3/0 Flash configuration & service database reset to factory defaults.\n");
  expect_factory_password();
}

TEST_F(flash_reset, file_that_cannot_be_created_keeps_the_daemon_running) {
  // Without the directory the new database files cannot be created.
  fs::remove_all(files.dir.file("db"));
  EXPECT_EQ(run_reset(true), 3);
  // The active file is still there, so a reset that fails at the database leaves the stored
  // configuration usable.
  EXPECT_TRUE(fs::exists(files.dir.file("active.conf")));
  EXPECT_THAT(read_file(files.dir.file("events")), testing::StartsWith("0/0 No such file or directory (2)"));
  // The password was reset before the files failed.
  expect_factory_password();
}

}  // namespace
