// TarvSetIp against two real tarvd units on one segment (a bridge in the
// test's namespace), from its window driven with QTest offscreen and from its
// command line: finding both, readdressing one, and what it must not list.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <sstream>
#include <thread>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/transaction.h"
#include "common/net/socket.h"
#include "common/qt/CMessageBox.h"
#include "setip/core/text.h"
#include "setip/ui/CLanCfgDlg.h"
#include "setip/ui/CMainDlg.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/qt_modal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

// Runs two tarvd units on one bridge and drives the tool against them in two ways: the window
// inside the test's own process, the command line as a child process. The expected text and bytes
// are built by small helpers from what the units report about themselves, so both ways are
// compared with the same strings. Datagrams can be sent from the test's address or from inside a
// unit's network namespace, and a listener on the discovery port shows what went over the segment.
// After a readdressing the tests poll the unit until its settings match, and check that the other
// unit was left alone.
extern char** environ;

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

// The options keep a pointer to the segment, so the segment has to outlive them.
unit_options on(const lan& segment) {
  unit_options options;
  options.segment = &segment;
  return options;
}

// Most significant byte first, whatever the host's byte order: 5 becomes 00 00 00 05.
bytes u32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
bytes ip(const net::ipv4& a) { return u32(a.value()); }
bytes hardware(const net::ethernet& h) { return bytes(h.begin(), h.end()); }
// A discovery reply: type 2 in four bytes, six bytes of hardware address, four of IP address, then
// the version's length and its characters. With "6.6.6" the length is 00 00 00 05 and the datagram
// has 23 bytes.
bytes reply(const net::ethernet& h, net::ipv4 address, const std::string& version) {
  return hex("02 00 00 00") + hardware(h) + ip(address) + u32(static_cast<std::uint32_t>(version.size())) +
         text(version);
}

std::string mac(const unit& u) { return setip::hardware_text(u.hardware_address()); }
// A unit as the list and the command line show it.
std::string shown(const unit& u) { return mac(u) + "\t" + u.address().to_string() + "\t1.5.1"; }

// The unit's network settings once it answers steadily with `expected`
// (a readdressed unit restarts, once or twice, and is silent meanwhile).
bytes network_settles(unit& u, const bytes& expected) {
  // Keeps the last answer that came, and stays empty if none did. It is returned even when the
  // time runs out, so callers compare it again and a failure shows the actual bytes.
  bytes network;
  eventually(
      [&] {
        // A timeout here only means that the unit is silent for now; the short 300 ms limit leaves
        // room for many tries within the 15 s.
        try {
          network = u.call(code::read_network_configuration, {}, 300ms);
        } catch (const kvnd::multicommand::timeout&) {
        }
        return network == expected;
      },
      15s);
  return network;
}

// Twelve bytes in the order address, mask, gateway; the gateway is the unit's peer address.
bytes network_of(const unit& u, net::ipv4 address, net::ipv4 mask) {
  return ip(address) + ip(mask) + ip(u.peer_address());
}

// Broadcasts a datagram from inside the unit's sandbox: a device on the
// segment that is not the tool.
void broadcast_from_unit(const unit& u, const bytes& datagram) {
  // A thread of its own takes the namespace change with it when it ends, so the test's main thread
  // stays where it was. The join makes the call synchronous, which also keeps the captured
  // references valid.
  std::thread([&] {
    const int ns = ::open(("/proc/" + std::to_string(u.pid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ns, 0);
    ASSERT_EQ(::setns(ns, CLONE_NEWNET), 0);  // this thread only
    ::close(ns);
    // The socket is made after setns because a socket belongs to the namespace its thread is in
    // when it is created.
    net::udp_socket socket;
    socket.open();
    socket.set_broadcast(true);
    socket.send_to(datagram, {net::ipv4::broadcast(), kvnd::multicommand::discovery_port});
  }).join();
}

// Broadcasts a datagram onto the segment from the test's (and so the tool's)
// own address there.
void broadcast_from(net::ipv4 source, const bytes& datagram) {
  net::udp_socket socket;
  socket.open();
  socket.set_broadcast(true);
  // Binding fixes the sender's address; port 0 lets the system pick a free port.
  socket.bind({source, 0});
  socket.send_to(datagram, {net::ipv4::broadcast(), kvnd::multicommand::discovery_port});
}

// Everything sent to the discovery port on the segment, the tool's own
// broadcasts included (their looped-back copies).
class segment_listener {
 public:
  explicit segment_listener(const lan& segment) : segment_(segment) {
    socket_.open();
    // Has to be set before bind: the window in this same process receives on the discovery port
    // too, and each of the sockets gets its own copy of a broadcast.
    socket_.set_reuse_address(true);
    const std::string& device = segment.name();
    // Limits the socket to the segment's device, so broadcasts on other interfaces are not
    // counted.
    EXPECT_EQ(::setsockopt(socket_.fd(), SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), device.size()), 0);
    socket_.bind({net::ipv4::any(), kvnd::multicommand::discovery_port});
  }

  // The set-address messages heard so far: a marker is sent after them and
  // everything before it is read.
  std::vector<std::string> set_address_messages() {
    // Type 9 keeps the marker from being taken for a set-address message, which has type 3.
    // Reading empties the queue, so a second call returns just what came since the first.
    const bytes marker = hex("09 00 00 00") + text("marker");
    broadcast_from(segment_.address(), marker);
    std::vector<std::string> heard;
    while (socket_.wait_readable(3000)) {
      // A fresh buffer each time, cut to the received length, so that the comparison with the
      // marker covers exactly the bytes that came.
      bytes datagram(1600);
      net::endpoint from;
      datagram.resize(socket_.receive_from(datagram, from));
      if (datagram == marker) return heard;
      if (!datagram.empty() && datagram[0] == 3) heard.push_back(to_hex(datagram));
    }
    ADD_FAILURE() << "the marker did not come back";
    return heard;
  }

 private:
  const lan& segment_;
  net::udp_socket socket_;
};

// The window with its list, and the user's hands on it.
class window {
 public:
  window() {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Looked up by Qt object name; the dialog owns the table, and the other methods rely on this
    // pointer.
    list = dialog.findChild<QTableWidget*>("unitList");
  }

  void click(const char* button) { QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton); }

  // Joined with tabs in the same form as shown(), so rows and units compare directly.
  std::vector<std::string> rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < list->rowCount(); ++row) {
      rows.push_back(cell(row, 0) + "\t" + cell(row, 1) + "\t" + cell(row, 2));
    }
    return rows;
  }
  // A cell without an item reads as an empty string.
  std::string cell(int row, int column) const {
    const auto* item = list->item(row, column);
    return item ? item->text().toStdString() : std::string();
  }
  int row_of(const unit& u) const {
    for (int row = 0; row < list->rowCount(); ++row) {
      if (cell(row, 0) == mac(u)) return row;
    }
    return -1;
  }
  bool wait_rows(int count) {
    // Qt's event loop runs during the wait, which lets the window take in datagrams. The count has
    // to match exactly: a third row fails a wait for two.
    return QTest::qWaitFor([&] { return list->rowCount() == count; }, 5000);
  }
  // Scans every half second until the condition holds (at most 15 s).
  template <class Cond>
  bool scan_until(Cond&& cond) {
    // 30 tries of 500 ms make the 15 s; a condition that comes true ends the wait at once.
    for (int i = 0; i < 30; ++i) {
      click("scanButton");
      if (QTest::qWaitFor(cond, 500)) return true;
    }
    return false;
  }
  void double_click_row(int row) {
    // Item rectangles are in the viewport's coordinates, so the clicks go to the viewport and not
    // to the table itself.
    const QPoint at = list->visualItemRect(list->item(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  CMainDlg dialog;
  QTableWidget* list = nullptr;
};

class setip_lan : public testing::Test {
 protected:
  net::ipv4 new_address() const { return net::ipv4(10, 78, segment.index(), 250); }

  // Declared before the units because their initialisers use it; destruction runs in reverse, so
  // both units are gone before the segment is.
  lan segment;
  unit first{on(segment)};
  unit second{on(segment)};
};

TEST_F(setip_lan, window_finds_both_units_and_readdresses_one) {
  // Opened before the window does anything, so that no message is missed.
  segment_listener listener(segment);
  window w;
  w.click("scanButton");
  ASSERT_TRUE(w.wait_rows(2));
  EXPECT_THAT(w.rows(), UnorderedElementsAre(shown(first), shown(second)));

  // Set IP on the second unit, with the subnet and gateway left empty.
  const int row = w.row_of(second);
  QString title, prefilled;
  // Arranged before the double click, since the modal dialog holds up the code that opens it.
  // Title and address are copied out here to be checked once the dialog has closed.
  whenModal<CLanCfgDlg>([&](CLanCfgDlg* dialog) {
    title = dialog->windowTitle();
    prefilled = dialog->findChild<QLineEdit*>("unitIp")->text();
    dialog->findChild<QLineEdit*>("unitIp")->setText(QString::fromStdString(new_address().to_string()));
    // The answer must be in place before OK is clicked.
    CMessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  w.double_click_row(row);
  EXPECT_EQ(title.toStdString(), "LAN Configuration: " + mac(second));
  EXPECT_EQ(prefilled.toStdString(), second.address().to_string());

  // Two messages (the dialog's and the main dialog's), zeros for the empty
  // fields; only the second unit acts on them.
  const std::string message = to_hex(hex("03 00 00 00") + hardware(second.hardware_address()) + ip(new_address()) +
                                     hex("00 00 00 00 00 00 00 00"));
  EXPECT_THAT(listener.set_address_messages(), testing::ElementsAre(message, message));
  EXPECT_EQ(network_settles(second, ip(new_address()) + hex("00 00 00 00 00 00 00 00")),
            ip(new_address()) + hex("00 00 00 00 00 00 00 00"));
  // One call belongs to the unit's start; a restart would add another.
  EXPECT_EQ(first.count_calls("killntp.sh"), 1u) << "the other unit did not restart";
  EXPECT_EQ(first.call(code::read_network_configuration),
            network_of(first, first.address(), net::ipv4(255, 255, 255, 0)));

  // Its next reply updates its row in place.
  EXPECT_TRUE(w.scan_until([&] { return w.cell(row, 1) == new_address().to_string(); }));
  EXPECT_EQ(w.list->rowCount(), 2);
  EXPECT_EQ(w.cell(row, 0), mac(second));
  EXPECT_EQ(w.cell(row, 2), "1.5.1");
  // With two rows, 1 - row is the other one: 0 gives 1 and 1 gives 0.
  EXPECT_EQ(w.rows()[static_cast<std::size_t>(1 - row)], shown(first));
}

TEST(setip_segment, window_lists_neither_its_own_nor_malformed_datagrams) {
  lan segment;
  unit u(on(segment));
  window w;
  const net::ethernet own{0x02, 0x00, 0x5E, 0x10, 0x00, 0xF1};
  const net::ethernet other{0x02, 0x00, 0x5E, 0x10, 0x00, 0xF2};
  const net::ipv4 somewhere(10, 78, segment.index(), 201);

  // Well formed, but sent from the tool's own address, so the sender is the sole reason to drop
  // it.
  broadcast_from(segment.address(), reply(own, somewhere, "6.6.6"));
  broadcast_from_unit(u, hex("02 00 00 00") + hardware(other) + hex("0A 4E"));  // cut in the address
  // Announces 256 characters of version but carries three.
  broadcast_from_unit(u, hex("02 00 00 00") + hardware(other) + ip(somewhere) + hex("00 00 01 00") + text("1.5"));
  broadcast_from_unit(u, hex("05 00 00 00") + hardware(other) + ip(somewhere));  // another type
  // Sent last of the unit's datagrams: once its row is there, the malformed ones before it have
  // had their chance to appear.
  broadcast_from_unit(u, reply(other, somewhere, "7.7.7"));                      // well formed, from elsewhere
  ASSERT_TRUE(w.wait_rows(1));
  EXPECT_THAT(w.rows(), testing::ElementsAre(setip::hardware_text(other) + "\t" + somewhere.to_string() + "\t7.7.7"));

  w.click("scanButton");
  ASSERT_TRUE(w.wait_rows(2));
  // The scanned unit goes below the row that is already there.
  EXPECT_EQ(w.rows()[1], shown(u));
}

struct program_run {
  // Stays -1 for a program that did not exit normally, such as one ended by a signal.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs TarvSetIp's command line to its end.
program_run run_setip(std::vector<std::string> args) {
  scratch_dir dir;
  const std::string out = dir.file("out"), err = dir.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to files and not pipes, so the child cannot block on a full pipe while the test
  // just waits for it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  args.insert(args.begin(), TARVSETIP_PATH);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the program has been
  // started; the null pointer ends the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, with 0 for success. The child gets the test's
  // environment.
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start TarvSetIp");
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(setip_lan, command_line_finds_both_units_and_readdresses_one) {
  const auto scan = run_setip({"--scan", "--wait", "1.5", "--debug"});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_THAT(lines(scan.out), UnorderedElementsAre(shown(first), shown(second)));
  // The debug lines go to standard error, so standard output still holds nothing but the two
  // units.
  EXPECT_THAT(scan.err, HasSubstr("QUERY_RSP:" + shown(first) + "\n"));
  EXPECT_THAT(scan.err, HasSubstr("QUERY_RSP:" + shown(second) + "\n"));
  const std::string segment_address = segment.address().to_string();
  EXPECT_THAT(scan.err,
              ContainsRegex("[0-9]+, MAC Address: ([0-9A-F]{2}:){5}[0-9a-f]{2}\n\tIP: " + segment_address +
                            " Mask: 255.255.255.0 Broadcast: 10.78." + std::to_string(segment.index()) + ".255\n"));

  const auto json = run_setip({"--scan", "--json", "--wait", "1"});
  EXPECT_EQ(json.status, 0) << json.err;
  for (const unit* u : {&first, &second}) {
    EXPECT_THAT(json.out, HasSubstr("{\"mac\": \"" + mac(*u) + "\", \"ip\": \"" + u->address().to_string() +
                                    "\", \"version\": \"1.5.1\"}"));
  }
  // The whole output is one array on one line; the order of the units is left open, as replies may
  // come in either order.
  EXPECT_THAT(json.out, testing::MatchesRegex("\\[\\{.*\\}, \\{.*\\}\\]\n"));

  // The hardware address in lower case, mask and gateway empty.
  const auto set = run_setip({"--set", lower(mac(second)), new_address().to_string(), "", "", "--wait", "20"});
  EXPECT_EQ(set.status, 0) << set.err;
  // The address was given in lower case but is printed in the form that mac() yields.
  EXPECT_EQ(set.out, mac(second) + " answers at " + new_address().to_string() + "\n");
  EXPECT_EQ(network_settles(second, ip(new_address()) + hex("00 00 00 00 00 00 00 00")),
            ip(new_address()) + hex("00 00 00 00 00 00 00 00"));
  EXPECT_EQ(first.count_calls("killntp.sh"), 1u) << "the other unit did not restart";
  EXPECT_EQ(first.call(code::read_network_configuration),
            network_of(first, first.address(), net::ipv4(255, 255, 255, 0)));

  // No unit here has this hardware address, so the wait runs out: status 1, with the message on
  // standard error alone.
  const auto nobody = run_setip({"--set", "02:00:5E:10:00:EE", "10.78.1.251", "", "", "--wait", "1"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_EQ(nobody.out, "");
  EXPECT_EQ(nobody.err, "TarvSetIp: 02:00:5E:10:00:EE did not answer within 1 s\n");

  // Five pairs instead of six: a malformed argument gives status 2, distinct from the 1 for a unit
  // that does not answer.
  const auto wrong = run_setip({"--set", "02:00:5E:10:00", "10.78.1.251", "", ""});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.err, HasSubstr("MAC must be six hexadecimal pairs"));
}

}  // namespace
