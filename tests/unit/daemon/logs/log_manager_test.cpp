// The event log manager through the real command endpoint (in a private
// network namespace): recording from any thread, the read and clear
// commands, and the download file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/transaction.h"
#include "common/param/parameter_set.h"
#include "daemon/logs/log_manager.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/main_loop.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using kvnd::category;
using kvnd::severity;

// Runs the event log manager against a file in a scratch directory and looks at it from three
// sides: the read and clear commands, the download file, and the records themselves. The fixture
// loads and starts the log before it opens the endpoint, and a request then travels over loopback
// to the handler and back. The command reply and the download file hold events in the same form,
// so one reader parses both. The tests at the end use a manager without endpoint or main loop, for
// events recorded before the first start, an empty log and the path limit.
struct wire_event {
  std::uint32_t time;
  std::uint8_t severity;
  std::uint8_t category;
  std::string text;
};

// The stream has no mark after the last event, so the caller must pass the count that came before
// them. The stream is left just behind the last event, which lets callers check that nothing
// follows.
std::vector<wire_event> read_wire_events(io::packet::input_stream& in, std::uint32_t count) {
  std::vector<wire_event> events;
  for (std::uint32_t i = 0; i < count; ++i) {
    wire_event e;
    e.time = in.read<std::uint32_t>();
    e.severity = in.read<std::uint8_t>();
    e.category = in.read<std::uint8_t>();
    e.text = in.read_text();
    events.push_back(e);
  }
  return events;
}

class event_log : public testing::Test {
 protected:
  event_log() {
    // The extra words make every test of this fixture depend on the path being taken from the
    // value without them.
    params.set("LOG-FILE-PATH", 0, dir.file("events.log") + "  trailing words are ignored");
    loop.call([&] {
      // The path must be loaded before the start, and the endpoint opens last so that no command
      // arrives before the log is running.
      log.load({params, true});
      log.start();
      unit.open();
    });
  }
  // The reverse of the constructor: with the endpoint closed first, no command can reach a stopped
  // log.
  ~event_log() override {
    loop.call([&] {
      unit.close();
      log.stop();
    });
  }

  struct page {
    std::vector<wire_event> events;
    // Set only for a negative count, the one case where the reply carries it.
    std::optional<std::uint32_t> total;
  };

  // Indexes count from 0 at the oldest event, and -1 is the newest. A negative count walks towards
  // older events: with four recorded, (-1, -3) gives the fourth, third and second.
  page read(std::int32_t start, std::int32_t count) {
    kvnd::multicommand::transaction t(net::ipv4::loopback(), 1, 3000ms, code::read_events);
    t.payload().write<std::int32_t>(start);
    t.payload().write<std::int32_t>(count);
    t.send();
    auto& in = t.result();
    EXPECT_EQ(in.read<std::uint8_t>(), 0);
    page p;
    // Can be smaller than the count asked for: asking for 10 of four events returns 4.
    const auto returned = in.read<std::uint32_t>();
    // The total stands between the returned count and the events, so it has to be read here or the
    // events would be parsed four bytes off.
    if (count < 0) p.total = in.read<std::uint32_t>();
    p.events = read_wire_events(in, returned);
    EXPECT_EQ(in.remaining(), 0u);
    return p;
  }

  static std::vector<std::string> texts(const page& p) {
    std::vector<std::string> result;
    for (const auto& e : p.events) result.push_back(e.text);
    return result;
  }

  // Declared first and so destroyed last, after the log that keeps its file in it.
  scratch_dir dir;
  kvnd::parameter_set params;
  main_loop loop;
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::log_manager log;
  kvnd::multicommand::endpoint unit;
};

TEST_F(event_log, read_command_walks_forwards_and_backwards) {
  for (const char* text : {"one", "two", "three", "four"}) kvnd::log_event(severity::minor, category::acu, text);
  EXPECT_THAT(texts(read(0, 10)), testing::ElementsAre("one", "two", "three", "four"));
  const page newest = read(-1, -3);
  EXPECT_THAT(texts(newest), testing::ElementsAre("four", "three", "two"));
  // The total counts the whole log, not the three events returned.
  EXPECT_EQ(newest.total, 4u);
  EXPECT_THAT(texts(read(1, 2)), testing::ElementsAre("two", "three"));
  // A count of zero is a valid request: it still gets the success byte, with no events behind it.
  EXPECT_TRUE(read(0, 0).events.empty());

  const page p = read(0, 1);
  EXPECT_EQ(p.events[0].severity, 2);
  EXPECT_EQ(p.events[0].category, 2);
  EXPECT_NEAR(p.events[0].time, std::time(nullptr), 5);

  // The second code, in a version-1 frame, reaches the same handler.
  net::udp_socket client;
  client.open();
  // Version 1, type 43, one command, code 80 08, eight payload bytes: start 3 and count 1, so the
  // fourth event is wanted.
  client.send_to(hex("01 43 01 80 08 00 08 00 00 00 03 00 00 00 01"),
                 {net::ipv4::loopback(), kvnd::multicommand::command_port});
  ASSERT_TRUE(client.wait_readable(3000));
  std::uint8_t reply[256];
  net::endpoint from;
  const std::size_t size = client.receive_from(reply, from);
  const bytes expected_start = hex("01 44 01 80 08");
  // Guards the subtraction below: a reply of 7 bytes or fewer would leave nothing to parse or make
  // the unsigned size wrap.
  ASSERT_GT(size, expected_start.size() + 2);
  EXPECT_EQ(bytes(reply, reply + expected_start.size()), expected_start);
  // Skips the 5 header bytes and the 2-byte length of the result, so reading begins at the status
  // byte.
  io::packet::input_stream in(reply + expected_start.size() + 2, size - expected_start.size() - 2);
  EXPECT_EQ(in.read<std::uint8_t>(), 0);
  ASSERT_EQ(in.read<std::uint32_t>(), 1u);
  EXPECT_EQ(read_wire_events(in, 1)[0].text, "four");
}

TEST_F(event_log, long_texts_are_cut_to_80_bytes) {
  kvnd::log_event(severity::warning, category::modem, std::string(100, 'x'));
  EXPECT_EQ(read(0, 1).events[0].text, std::string(80, 'x'));
}

// Twenty texts of 80 bytes with 6 bytes of time, severity and category each come to at least 1720
// bytes. The reply is then the error alone, with none of the events that would have fitted.
TEST_F(event_log, reply_too_large_for_a_datagram_fails_with_overflow) {
  for (int i = 0; i < 20; ++i) kvnd::log_event(severity::warning, category::modem, std::string(80, 'a' + i));
  kvnd::multicommand::transaction t(net::ipv4::loopback(), 1, 3000ms, code::read_events);
  t.payload().write<std::int32_t>(0);
  t.payload().write<std::int32_t>(20);
  t.send();
  const auto rest = t.result().rest();
  EXPECT_EQ(bytes(rest.begin(), rest.end()), hex("81") + text("overflow"));
}

// The command's own event survives, so it must be recorded after the clearing and not before it.
TEST_F(event_log, clear_leaves_exactly_its_own_event) {
  for (int i = 0; i < 5; ++i) kvnd::log_event(severity::minor, category::map, "x");
  kvnd::multicommand::transaction t(net::ipv4::loopback(), 1, 3000ms, code::clear_event_log);
  t.send();
  EXPECT_EQ(bytes(t.result().rest().begin(), t.result().rest().end()), hex("00"));
  const page all = read(0, 10);
  ASSERT_EQ(all.events.size(), 1u);
  EXPECT_EQ(all.events[0].text, "Clear Event Log command invoked.");
  EXPECT_EQ(all.events[0].severity, 4);
  EXPECT_EQ(all.events[0].category, 0);
}

TEST_F(event_log, events_from_many_threads_are_all_recorded) {
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < 25; ++i) kvnd::log_event(severity::informational, category::system, "w" + std::to_string(w));
    });
  }
  // All writers must be done before the count is taken, and a thread still joinable when destroyed
  // would end the program.
  for (auto& t : writers) t.join();
  // 4 threads with 25 events each; an event lost between threads would make the count smaller.
  EXPECT_EQ(log.events().record_count(), 100u);
}

TEST_F(event_log, download_file_holds_every_record_and_vanishes_when_closed) {
  kvnd::log_event(severity::critical, category::config, "first");
  kvnd::log_event(severity::major, category::system, "second");
  auto file = log.download();
  struct stat status {};
  ASSERT_EQ(::fstat(file.fd(), &status), 0);
  // No links means that the file has no name any more: it lives only through this descriptor and
  // its space is freed on closing.
  EXPECT_EQ(status.st_nlink, 0u);
  std::vector<std::uint8_t> content(static_cast<std::size_t>(status.st_size));
  file.read(content.data(), content.size());
  io::packet::input_stream in(content.data(), content.size());
  // The file starts with the count at once, without the status byte that a command reply has.
  const auto count = in.read<std::uint32_t>();
  ASSERT_EQ(count, 2u);
  const auto events = read_wire_events(in, count);
  EXPECT_EQ(events[0].text, "first");
  EXPECT_EQ(events[1].severity, 1);
  EXPECT_EQ(in.remaining(), 0u);
}

TEST_F(event_log, events_recorded_while_closed_are_written_in_order_when_it_opens) {
  kvnd::log_event(severity::informational, category::system, "before");
  loop.call([&] { log.stop(); });
  // Taken after the stop, so it is a lower bound for the times of the events recorded while
  // closed.
  const auto closed_at = static_cast<std::uint32_t>(std::time(nullptr));
  // Code that records an event need not know whether the log is open, so a closed log must not
  // throw.
  EXPECT_NO_THROW(kvnd::log_event(severity::minor, category::map, "while closed"));
  EXPECT_NO_THROW(kvnd::log_event(severity::major, category::acu, "still closed"));
  loop.call([&] { log.start(); });
  kvnd::log_event(severity::informational, category::system, "after");

  // Asks for more than the four expected, so that an event written twice would show.
  const auto events = read(0, 16).events;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].text, "before");
  EXPECT_EQ(events[1].text, "while closed");
  EXPECT_EQ(events[1].severity, 2);
  EXPECT_EQ(events[1].category, 1);
  EXPECT_GE(events[1].time, closed_at);
  EXPECT_EQ(events[2].text, "still closed");
  EXPECT_EQ(events[3].text, "after");
}

TEST(event_log_manager, events_before_the_first_start_are_kept) {
  scratch_dir dir;
  kvnd::parameter_set params;
  params.set("LOG-FILE-PATH", 0, dir.file("early.log"));
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::log_manager log;
  // 4100 events are 5 more than the ring's 4095, so "early 0" to "early 4" are dropped and "early
  // 5" becomes index 0.
  for (int i = 0; i < 4100; ++i) kvnd::log_event(severity::informational, category::acu, "early " + std::to_string(i));
  log.load({params, true});
  log.start();
  EXPECT_EQ(log.events().record_count(), 4095u) << "as many as the ring holds";
  EXPECT_EQ(log.events().read_at(0)->text_view(), "early 5") << "the oldest went first";
  EXPECT_EQ(log.events().read_at(4094)->text_view(), "early 4099");
}

TEST(event_log_manager, empty_log_downloads_as_a_zero_count) {
  scratch_dir dir;
  kvnd::parameter_set params;
  params.set("LOG-FILE-PATH", 0, dir.file("empty.log"));
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::log_manager log;
  log.load({params, true});
  log.start();
  auto file = log.download();
  // Just the 4-byte count; an empty log still gives a valid file.
  EXPECT_EQ(file.size(), 4);
  std::uint8_t content[4];
  file.read(content, 4);
  EXPECT_THAT(content, testing::ElementsAre(0, 0, 0, 0));
}

TEST(event_log_manager, path_longer_than_255_bytes_is_refused) {
  kvnd::parameter_set params;
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::log_manager log;
  // The slash and 254 letters make exactly 255 bytes, the longest path taken. The log is only
  // loaded, never started, so the path is not used for a file here.
  params.set("LOG-FILE-PATH", 0, "/" + std::string(254, 'p'));
  EXPECT_NO_THROW(log.load({params, true}));
  // One byte more, 256 in all, is refused already on loading.
  params.set("LOG-FILE-PATH", 0, "/" + std::string(255, 'p'));
  EXPECT_THAT(
      [&] {
        log.load({params, true});
      },
      testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("LOG-FILE-PATH is longer than 255 bytes")));
}

}  // namespace
