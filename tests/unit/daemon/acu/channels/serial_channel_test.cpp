// The line devices' serial channel against a pseudo-terminal whose far end
// the test plays: the line set up raw as configured, reply framing, the
// port kept open between exchanges, what is refused at the start, and what
// a hang-up and a missing device do.

#include "daemon/acu/channels/serial_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "daemon/acu/errors.h"
#include "tests/support/failure_of.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scratch_dir.h"
#include "tests/unit/daemon/acu/probe_device.h"

namespace {

using tarv::testing::failure_of;
using namespace kvnd::acu;
using namespace std::chrono_literals;
using tarv::testing::probe_device;
using tarv::testing::pty_pair;
using tarv::testing::scratch_dir;
using testing::ElementsAre;

// Plays the far end in a thread: answers each command that comes with the
// next of replies, then leaves.
class far_end {
 public:
  far_end(const pty_pair& line, std::vector<std::string> replies)
      : thread_([&line, replies = std::move(replies)] {
          for (const std::string& reply : replies) {
            if (line.receive(10s).empty()) return;
            line.send(reply);
          }
        }) {}
  ~far_end() { thread_.join(); }

 private:
  std::thread thread_;
};

// A started probe device on the line at path, with its line settings
// (":BAUD:FRAMING", may be empty) and a time-out of 300 ms.
struct probe {
  explicit probe(const std::string& path, bool persistent = false, const std::string& line_settings = "",
                 bool read_greeting = false)
      : owner(new probe_device(persistent)) {
    device().read_greeting = read_greeting;
    device().configure("serial " + path + line_settings + " 300");
    device().start();
  }
  probe_device& device() { return static_cast<probe_device&>(*owner); }
  device_ptr owner;
};

// A pseudo-terminal keeps eight bits without parity whatever it is asked:
// the data bits and the parity are checked on the terminal settings
// themselves (common tests).
TEST(serial_channel, the_line_is_set_up_raw_at_the_configured_speed_and_framing) {
  struct line_case {
    const char* settings;
    speed_t speed;
    bool two_stop_bits;
    bool rtscts;
    bool xonxoff;
  };
  const line_case cases[] = {
      {"", B9600, false, false, false},
      {":19200:7E2,rtscts", B19200, true, true, false},
      {":1200:8O1,xonxoff", B1200, false, false, true},
      {":115200", B115200, false, false, false},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.settings);
    pty_pair line;
    probe p(line.path(), false, c.settings);
    const termios set = line.near_end_settings();
    EXPECT_EQ(cfgetispeed(&set), c.speed);
    EXPECT_EQ(cfgetospeed(&set), c.speed);
    EXPECT_EQ((set.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ((set.c_cflag & CRTSCTS) != 0, c.rtscts);
    EXPECT_EQ((set.c_iflag & (IXON | IXOFF)) != 0, c.xonxoff);
    EXPECT_NE(set.c_cflag & CLOCAL, 0u) << "no modem control lines";
    EXPECT_EQ(set.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_EQ(set.c_oflag & OPOST, 0u) << "raw";
    EXPECT_EQ(set.c_iflag & (ICRNL | INLCR | IGNCR), 0u) << "carriage returns pass unchanged";
  }
}

TEST(serial_channel, the_port_stays_open_between_exchanges_and_the_device_hears_of_it_once) {
  for (bool persistent : {false, true}) {
    SCOPED_TRACE(persistent);
    pty_pair line;
    probe p(line.path(), persistent);
    far_end far(line, {"one\r", "two\r"});
    EXPECT_EQ(p.device().ask("a"), "one\r");
    EXPECT_EQ(p.device().ask("b"), "two\r");
    EXPECT_THAT(p.device().hooks, ElementsAre("connect"));
    p.device().stop();
    EXPECT_THAT(p.device().hooks, ElementsAre("connect", "disconnect"));
  }
}

TEST(serial_channel, commands_and_replies_pass_byte_for_byte) {
  pty_pair line;
  probe p(line.path());
  std::string heard;
  std::thread far([&] {
    heard = line.receive(10s);
    line.send(std::string("\r\n\x01\x7f\xff\t>", 7));
  });
  EXPECT_EQ(p.device().ask("?@\r\n\x03\xfe", '>'), std::string("\r\n\x01\x7f\xff\t>", 7));
  far.join();
  EXPECT_EQ(heard, "?@\r\n\x03\xfe");
}

TEST(serial_channel, a_long_reply_is_cut_and_what_follows_its_terminator_is_dropped_before_the_next_command) {
  pty_pair line;
  probe p(line.path());
  far_end far(line, {std::string(300, 'a') + "\rstale\r", "two\r"});
  EXPECT_EQ(p.device().ask("one"), std::string(255, 'a'));
  EXPECT_EQ(p.device().ask("two"), "two\r");
}

TEST(serial_channel, what_the_controller_sent_unasked_is_discarded_before_a_command) {
  pty_pair line;
  probe p(line.path());
  line.send("unasked\r");
  ASSERT_TRUE(line.near_end_has_input(5s));
  far_end far(line, {"answer\r"});
  EXPECT_EQ(p.device().ask("x"), "answer\r");
}

TEST(serial_channel, replies_in_pieces_are_put_together_and_end_at_a_nul_byte) {
  pty_pair line;
  probe p(line.path());
  std::thread far([&] {
    line.receive(10s);
    line.send("hel");
    std::this_thread::sleep_for(20ms);
    line.send(std::string("lo\0x>", 5));
  });
  EXPECT_EQ(p.device().ask("x", '>'), "hello");
  far.join();
}

TEST(serial_channel, a_kilobyte_without_terminator_overflows) {
  pty_pair line;
  probe p(line.path());
  far_end far(line, {std::string(1100, 'x')});
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "overflow");
}

TEST(serial_channel, silence_is_a_timeout_and_keeps_the_port_open) {
  pty_pair line;
  probe p(line.path());
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "A timeout occured while communicating to the ACU!");
  far_end far(line, {"late\r"});
  EXPECT_EQ(p.device().ask("x"), "late\r");
  EXPECT_THAT(p.device().hooks, ElementsAre("connect"));
}

// A controller on a serial line says nothing when the unit opens the port;
// its power-up banner, if it is still waiting there, is read as the
// greeting.
TEST(serial_channel, a_greeting_that_does_not_come_is_no_failure_and_one_that_waits_is_read) {
  {
    pty_pair line;
    probe p(line.path(), false, "", true);
    EXPECT_THAT(p.device().hooks, ElementsAre("connect"));
    EXPECT_THAT(p.device().greetings, ElementsAre());
    far_end far(line, {"one\r"});
    EXPECT_EQ(p.device().ask("x"), "one\r");
  }
  {
    pty_pair line;
    line.send("Controller v1.2\r\n");
    ASSERT_TRUE(line.near_end_has_input(5s));
    probe p(line.path(), false, "", true);
    EXPECT_THAT(p.device().greetings, ElementsAre("Controller v1.2\r\n"));
  }
}

TEST(serial_channel, a_failing_greeting_closes_the_port_and_the_next_exchange_opens_it_again) {
  pty_pair line;
  device_ptr owner(new probe_device(false));
  auto& device = static_cast<probe_device&>(*owner);
  device.refuse_greeting = true;
  device.configure("serial " + line.path() + " 300");
  EXPECT_EQ(failure_of([&] { device.start(); }), "") << "the first exchange tries again";
  EXPECT_EQ(failure_of([&] { device.ask("x"); }), "greeting refused");
  device.refuse_greeting = false;
  far_end far(line, {"one\r"});
  EXPECT_EQ(device.ask("x"), "one\r");
  EXPECT_THAT(device.hooks, ElementsAre("connect", "connect", "connect"));
}

// The device's link points at the line; the line goes (a cable pulled, an
// adapter unplugged) and comes back as another pty at the same path.
TEST(serial_channel, a_hang_up_is_a_lost_connection_and_the_port_opens_again_at_the_next_exchange) {
  scratch_dir dir;
  const std::string link = dir.file("acu");
  auto line = std::make_unique<pty_pair>();
  std::filesystem::create_symlink(line->path(), link);
  probe p(link);
  {
    far_end far(*line, {"one\r"});
    EXPECT_EQ(p.device().ask("x"), "one\r");
  }
  std::thread pull([&] {
    line->receive(10s);
    line->hang_up();
  });
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "The connection was terminated");
  pull.join();
  // The adapter is gone with its device name; a freed pty number may be
  // handed to another program at once, so the link goes too.
  line.reset();
  std::filesystem::remove(link);
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), link + ": No such file or directory (2)");

  auto back = std::make_unique<pty_pair>();
  std::filesystem::create_symlink(back->path(), link);
  far_end far(*back, {"back\r"});
  EXPECT_EQ(p.device().ask("x"), "back\r");
  EXPECT_THAT(p.device().hooks, ElementsAre("connect", "connect"));
}

TEST(serial_channel, a_device_not_there_at_the_start_fails_each_exchange_until_it_comes) {
  scratch_dir dir;
  const std::string link = dir.file("acu");
  probe p(link);
  EXPECT_THAT(p.device().hooks, ElementsAre());
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), link + ": No such file or directory (2)");
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), link + ": No such file or directory (2)");
  pty_pair line;
  std::filesystem::create_symlink(line.path(), link);
  far_end far(line, {"here\r"});
  EXPECT_EQ(p.device().ask("x"), "here\r");
  EXPECT_THAT(p.device().hooks, ElementsAre("connect"));
}

TEST(serial_channel, a_path_that_is_no_serial_line_is_refused_at_the_start) {
  scratch_dir dir;
  const std::string file = dir.write("notes", "not a device\n");
  const std::string directory = dir.path().string();
  std::filesystem::create_symlink(file, dir.file("link-to-file"));
  struct path_case {
    std::string path;
    std::string failure;
  };
  const path_case cases[] = {
      {file, "Invalid serial device '" + file + "': not a character device"},
      {dir.file("link-to-file"), "Invalid serial device '" + dir.file("link-to-file") + "': not a character device"},
      {directory, "Invalid serial device '" + directory + "': not a character device"},
      {"/dev/null", "Invalid serial device '/dev/null': not a serial line"},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.path);
    device_ptr owner(new probe_device(false));
    owner->configure("serial " + c.path);
    EXPECT_EQ(failure_of([&] { owner->start(); }), c.failure);
    owner->stop();
  }
  EXPECT_EQ(tarv::testing::read_file(file), "not a device\n") << "left as it was";
}

TEST(serial_channel, address_shows_the_device_and_its_settings) {
  struct address_case {
    const char* config;
    const char* shown;
  };
  const address_case cases[] = {
      {"serial /dev/ttyS1", "/dev/ttyS1:9600:8N1"},
      {"serial /dev/ttyUSB0:19200:7e2,rtscts 250", "/dev/ttyUSB0:19200:7E2,rtscts"},
      {"serial /dev/ttyS1:96000", "/dev/ttyS1:96000"},
  };
  for (const address_case& c : cases) {
    SCOPED_TRACE(c.config);
    device_ptr owner(new probe_device(false));
    owner->configure(c.config);
    std::string shown;
    owner->address(shown);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
