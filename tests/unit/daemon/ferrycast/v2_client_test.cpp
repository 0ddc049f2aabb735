// The version-2 client against a scripted peer on real UDP sockets (inside
// a private network namespace: 10.77.0.2 plays the modem, with its command
// port and a data port). Each exchange is checked byte for byte, and each
// wrong answer against the error value it must produce.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "common/ferrycast/v2/client_error.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "daemon/ferrycast/v2/memory_receiver.h"
#include "daemon/ferrycast/v2/memory_transmitter.h"
#include "tests/support/bytes.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace client = kvnd::ferrycast::v2::client;

// Runs the client's put and get against a peer that the test plays itself. Where the peer answers,
// the transfer runs in a std::async thread while the test thread reads its datagrams and replies
// from two bound sockets. A transfer opens on the command port, learns session 7 and the data port
// from the reply, and continues between the client's socket and the data port. Where the peer
// stays silent, the datagrams wait in the sockets and are compared after the transfer has failed.
const net::ipv4 modem(10, 77, 0, 2);

// A wait of 100 ms keeps the tests of silence short: three unanswered requests cost about 0.3 s.
client::settings quick() {
  client::settings s;
  s.wait = 100ms;
  return s;
}

// Port 0 lets the system choose a free port, which the fixture reads back through local_endpoint.
net::udp_socket bound_socket(net::endpoint at) {
  net::udp_socket socket;
  socket.open();
  socket.bind(at);
  return socket;
}

struct received {
  bytes datagram;
  net::endpoint from;
};

// A timeout marks the test as failed but does not stop it: the caller gets an empty datagram and a
// default endpoint.
received receive(net::udp_socket& socket) {
  received r;
  if (!socket.wait_readable(5000)) {
    ADD_FAILURE() << "nothing received";
    return r;
  }
  // receive_from fills the vector's present size and returns the byte count, so the buffer is
  // sized first and cut afterwards. The largest packet here has 8 bytes of header and 1024 of
  // data.
  r.datagram.resize(2048);
  r.datagram.resize(socket.receive_from(r.datagram, r.from));
  return r;
}

bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A reply of the command protocol carrying one result.
bytes reply(const bytes& result) { return hex("00 44 01") + be16(static_cast<unsigned>(result.size())) + result; }

// The count includes the entries . and .. and the descriptor opendir itself holds. That surplus is
// the same each time, so the difference between two counts is what matters.
std::size_t open_descriptors() {
  std::size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

// An exception of another type passes through and fails the test by itself.
template <class Fn>
void expect_error(Fn&& fn, std::uint32_t major, std::uint32_t minor, std::uint32_t value) {
  try {
    fn();
    ADD_FAILURE() << "no error";
  } catch (const client::error& e) {
    EXPECT_EQ(e.major_code(), major) << e.what();
    EXPECT_EQ(e.minor_code(), minor) << e.what();
    EXPECT_EQ(e.value(), value) << e.what();
  }
}

// Holds the peer's two sockets. They are built before SetUp and closed after TearDown, so they are
// in both descriptor counts, and a difference comes from what the test body left open.
class v2_client : public testing::Test {
 protected:
  void SetUp() override { descriptors = open_descriptors(); }
  // Every exit of a transfer closes its socket.
  void TearDown() override { EXPECT_EQ(open_descriptors(), descriptors); }

  // Takes the open request and accepts it with session 7 at the data port.
  received accept_put() {
    received open = receive(command);
    // Five bytes of result: status 0, session 00 07 and the data port.
    command.send_to(reply(hex("00 00 07") + be16(data_port)), open.from);
    return open;
  }
  received accept_get(std::uint32_t size) {
    received open = receive(command);
    // The same five bytes with the file size behind them, nine in all.
    command.send_to(reply(hex("00 00 07") + be16(data_port) + be32(size)), open.from);
    return open;
  }

  net::udp_socket command = bound_socket({modem, kvnd::multicommand::command_port});
  net::udp_socket data = bound_socket({modem, 0});
  // Must stay declared after data: members are initialised in this order, and the port is read
  // from the bound socket.
  std::uint16_t data_port = data.local_endpoint().port;
  std::size_t descriptors = 0;
};

bytes pattern(std::size_t size) {
  bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

TEST_F(v2_client, put_opens_sends_paced_packets_and_repairs_what_the_list_names) {
  const bytes file = pattern(1500);
  client::memory_transmitter t(modem, file, quick());
  // put blocks until the peer answers, so it needs its own thread; a deferred launch would not
  // start before putting.get(), and the receives would time out. The future is declared after t
  // and file, so its destructor waits for the thread while both still exist.
  auto putting = std::async(std::launch::async, [&] { t.put("cfg"); });

  const received open = accept_put();
  // The length 00 0F counts the 15 bytes behind it: 2 for the client's port, 2 for the packet size
  // 1024 (04 00), 4 for the file size 1500 (05 DC), 4 for the name's length and 3 for the name.
  EXPECT_EQ(open.datagram,
            hex("00 43 01 26 00 0F") + be16(open.from.port) + hex("04 00 00 00 05 DC 00 00 00 03") + text("cfg"));
  // Session 7, type 3, a four-byte packet number from 0, then the data. 1500 bytes make one full
  // packet and one of 476.
  const bytes first = hex("00 07 00 03 00 00 00 00") + bytes(file.begin(), file.begin() + 1024);
  const bytes second = hex("00 07 00 03 00 00 00 01") + bytes(file.begin() + 1024, file.end());
  EXPECT_EQ(receive(data).datagram, first);
  EXPECT_EQ(receive(data).datagram, second);
  received poll = receive(data);
  EXPECT_EQ(poll.datagram, hex("00 07 00 04"));
  EXPECT_EQ(poll.from, open.from) << "data and open go from the same socket";

  // The failure list names packet 1, so that packet alone must come again, followed by a new poll.
  // The empty list further down ends the put.
  data.send_to(hex("00 07 00 17 00 00 00 01"), poll.from);
  EXPECT_EQ(receive(data).datagram, second);
  EXPECT_EQ(receive(data).datagram, hex("00 07 00 04"));
  data.send_to(hex("00 07 00 17"), poll.from);
  putting.get();
}

TEST_F(v2_client, open_without_reply_fails_after_three_requests) {
  const bytes file = pattern(10);
  client::memory_transmitter t(modem, file, quick());
  // put runs in this thread, as nobody has to answer it. The error value is the number of
  // requests.
  expect_error([&] { t.put("cfg"); }, 8, 21, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(receive(command).datagram.at(3), kvnd::multicommand::code::put);
  EXPECT_FALSE(command.wait_readable(0)) << "more than three requests";
}

struct bad_reply {
  const char* what;
  bytes datagram;
  std::uint32_t major, minor, value;
};

class v2_put_reply : public v2_client, public testing::WithParamInterface<bad_reply> {};

TEST_P(v2_put_reply, fails_with_its_error_value) {
  const bytes file = pattern(10);
  client::memory_transmitter t(modem, file, quick());
  auto putting = std::async(std::launch::async, [&] { t.put("cfg"); });
  command.send_to(GetParam().datagram, receive(command).from);
  expect_error([&] { putting.get(); }, GetParam().major, GetParam().minor, GetParam().value);
}

// The value is what the client found: type 41 hex, the announced length 5 where 6 bytes follow,
// and result lengths 3, 6 and 3. Cases built by reply() have a correct header, so the result
// itself is at fault. The names become part of the test names and may hold letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(table, v2_put_reply,
                         testing::Values(bad_reply{"wrong_type", hex("00 41 01 00 05 00 00 07 C0 00"), 8, 19, 0x41},
                                         bad_reply{"longer_than_announced", hex("00 44 01 00 05 00 00 07 C0 00 00"), 8,
                                                   24, 5},
                                         bad_reply{"result_too_short", reply(hex("00 00 07")), 8, 24, 3},
                                         bad_reply{"result_too_long", reply(hex("00 00 07 C0 00 00")), 8, 24, 6},
                                         bad_reply{"short_refusal", reply(hex("81 41 42")), 8, 24, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

struct refusal_case {
  const char* what;
  bytes result;
  std::uint8_t status;
  std::string text;
};

class v2_refusal : public v2_client, public testing::WithParamInterface<refusal_case> {};

TEST_P(v2_refusal, carries_status_and_text) {
  const bytes file = pattern(10);
  client::memory_transmitter t(modem, file, quick());
  auto putting = std::async(std::launch::async, [&] { t.put("cfg"); });
  command.send_to(reply(GetParam().result), receive(command).from);
  try {
    putting.get();
    ADD_FAILURE() << "no refusal";
  } catch (const client::mcm_error& e) {
    EXPECT_EQ(e.status(), GetParam().status);
    // text is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(e.what(), GetParam().text);
  }
}

// A four-byte text length follows the status, or else bare text. With length 2, abc gives ab. In
// the bare case the first four letters, taken as a length, would be 4E6F2073 hex, far more than
// the datagram holds, and the text is expected whole.
INSTANTIATE_TEST_SUITE_P(table, v2_refusal,
                         testing::Values(refusal_case{"length_prefixed", hex("05 00 00 00 03") + text("abc"), 5, "abc"},
                                         refusal_case{"length_prefixed_with_more_after",
                                                      hex("05 00 00 00 02") + text("abc"), 5, "ab"},
                                         refusal_case{"bare_text_of_the_command_protocol",
                                                      hex("81") + text("No storage"), 0x81, "No storage"},
                                         refusal_case{"just_long_enough", hex("80 00 00 00 00"), 0x80, ""}),
                         [](const auto& info) { return std::string(info.param.what); });

struct bad_list {
  const char* what;
  bytes answer;
  std::uint32_t major, minor, value;
};

class v2_failure_list : public v2_client, public testing::WithParamInterface<bad_list> {};

// Two packets are sent; the answer to the poll is wrong.
TEST_P(v2_failure_list, fails_with_its_error_value) {
  const bytes file = pattern(1500);
  client::memory_transmitter t(modem, file, quick());
  auto putting = std::async(std::launch::async, [&] { t.put("cfg"); });
  accept_put();
  receive(data);
  receive(data);
  const received poll = receive(data);
  data.send_to(GetParam().answer, poll.from);
  expect_error([&] { putting.get(); }, GetParam().major, GetParam().minor, GetParam().value);
}

// The file has packets 0 and 1. The list 0, 2 fails with the number 2; the list 0, 1, 1 names
// valid packets but fails with its count 3. Another type gives that type, 2, under major 10
// instead of 12.
INSTANTIATE_TEST_SUITE_P(table, v2_failure_list,
                         testing::Values(bad_list{"packet_beyond_the_file", hex("00 07 00 17 00 00 00 00 00 00 00 02"),
                                                  12, 23, 2},
                                         bad_list{"more_packets_than_the_file_has",
                                                  hex("00 07 00 17 00 00 00 00 00 00 00 01 00 00 00 01"), 12, 22, 3},
                                         bad_list{"not_a_failure_list", hex("00 07 00 02"), 10, 19, 2},
                                         bad_list{"too_short", hex("00 07 00"), 12, 24, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(v2_client, unanswered_polls_fail_after_three) {
  const bytes file = pattern(100);
  client::memory_transmitter t(modem, file, quick());
  auto putting = std::async(std::launch::async, [&] { t.put("cfg"); });
  accept_put();
  // 100 bytes are one packet. With it read, the polls are next in the socket.
  receive(data);
  expect_error([&] { putting.get(); }, 12, 21, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(receive(data).datagram, hex("00 07 00 04"));
}

TEST_F(v2_client, empty_file_is_not_sent) {
  client::memory_transmitter t(modem, {}, quick());
  // The size 0 is refused before a request goes out, so no peer has to answer.
  expect_error([&] { t.put("cfg"); }, 2, 24, 0);
  EXPECT_FALSE(command.wait_readable(0));
}

TEST_F(v2_client, overlong_name_is_refused_rather_than_cut) {
  const bytes file = pattern(10);
  client::memory_transmitter t(modem, file, quick());
  // The request would take 6 bytes of header, 12 of fields and the name, 1473 in all. The error
  // value is the name's length.
  expect_error([&] { t.put(std::string(1455, 'n')); }, 7, 24, 1455);
}

TEST_F(v2_client, get_takes_packets_in_any_order_and_finishes_on_an_empty_list) {
  const bytes file = pattern(2000);
  // Larger than the file, so that get has to return the announced 2000 and not the buffer's size.
  bytes buffer(4096, 0xEE);
  client::memory_receiver r(modem, buffer, quick());
  auto getting = std::async(std::launch::async, [&] { return r.get("config-active"); });

  const received open = accept_get(2000);
  EXPECT_EQ(open.datagram, hex("00 43 01 27 00 19") + be16(open.from.port) + hex("04 00 00 0F 42 40 00 00 00 0D") +
                               text("config-active"));
  const received start = receive(data);
  EXPECT_EQ(start.datagram, hex("00 07 00 0F"));
  const bytes second = hex("00 07 00 03 00 00 00 01") + bytes(file.begin() + 1024, file.end());
  const bytes first = hex("00 07 00 03 00 00 00 00") + bytes(file.begin(), file.begin() + 1024);
  const bytes short_first = hex("00 07 00 03 00 00 00 00") + bytes(file.begin(), file.begin() + 1000);
  data.send_to(short_first, start.from);  // does not fill its slot: not counted
  data.send_to(hex("00 07 00 04"), start.from);
  // Packet 0 is still named because 1000 bytes do not fill its 1024. Packet 1, the last, is
  // complete with 2000 - 1024 = 976 bytes.
  EXPECT_EQ(receive(data).datagram, hex("00 07 00 17 00 00 00 00 00 00 00 01"));
  data.send_to(second, start.from);
  data.send_to(first, start.from);
  data.send_to(first, start.from);  // a duplicate is written again, counted once
  data.send_to(hex("00 07 00 04"), start.from);
  EXPECT_EQ(receive(data).datagram, hex("00 07 00 17"));
  // The result comes first: the future's get() also makes the other thread's writes to the buffer
  // visible here.
  EXPECT_EQ(getting.get(), 2000u);
  EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 2000), file);
}

TEST_F(v2_client, get_volunteers_an_empty_list_after_three_silent_waits) {
  const bytes file = pattern(10);
  bytes buffer(10);
  client::memory_receiver r(modem, buffer, quick());
  auto getting = std::async(std::launch::async, [&] { return r.get("x"); });
  accept_get(10);
  const received start = receive(data);
  data.send_to(hex("00 07 00 03 00 00 00 00") + file, start.from);
  // Taken after the packet went out, so the client's wait may begin slightly before it; the 20 ms
  // of slack cover that. The list may not come before 3 * 100 - 20 = 280 ms.
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(receive(data).datagram, hex("00 07 00 17"));
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 3 * quick().wait - 20ms);
  EXPECT_EQ(getting.get(), 10u);
  EXPECT_EQ(buffer, file);
}

TEST_F(v2_client, get_gives_up_when_the_server_has_gone) {
  bytes buffer(3000);
  client::settings brief = quick();
  brief.wait = 20ms;  // 3 + 3 * 10 silent waits
  client::memory_receiver r(modem, buffer, brief);
  auto getting = std::async(std::launch::async, [&] { return r.get("x"); });
  accept_get(3000);
  expect_error([&] { getting.get(); }, 14, 21, 3);
  receive(data);  // Start
  // 3000 bytes are packets 0, 1 and 2, and with nothing received each list names all three.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(receive(data).datagram, hex("00 07 00 17 00 00 00 00 00 00 00 01 00 00 00 02"));
}

struct bad_datagram {
  const char* what;
  bytes datagram;
  bool from_command_port;
  std::uint32_t major, minor, value;
};

class v2_get_datagram : public v2_client, public testing::WithParamInterface<bad_datagram> {};

TEST_P(v2_get_datagram, fails_with_its_error_value) {
  bytes buffer(3000);
  client::memory_receiver r(modem, buffer, quick());
  auto getting = std::async(std::launch::async, [&] { return r.get("x"); });
  accept_get(3000);
  const received start = receive(data);
  (GetParam().from_command_port ? command : data).send_to(GetParam().datagram, start.from);
  expect_error([&] { getting.get(); }, GetParam().major, GetParam().minor, GetParam().value);
}

// other_source is a valid poll of session 7 sent from the command port, so its source alone is
// wrong. The other two values are the session read, 8, and the length, 2.
INSTANTIATE_TEST_SUITE_P(table, v2_get_datagram,
                         testing::Values(bad_datagram{"other_session", hex("00 08 00 04"), false, 14, 18, 8},
                                         bad_datagram{"other_source", hex("00 07 00 04"), true, 14, 16, 0},
                                         bad_datagram{"too_short", hex("00 07"), false, 14, 24, 2}),
                         [](const auto& info) { return std::string(info.param.what); });

// One receiver serves three gets. Each future is finished before the next starts, as they share
// the buffer and the command socket.
TEST_F(v2_client, get_of_an_empty_file_fails_and_refusals_are_checked_by_length) {
  bytes buffer(10);
  client::memory_receiver r(modem, buffer, quick());
  auto empty = std::async(std::launch::async, [&] { return r.get("x"); });
  accept_get(0);
  expect_error([&] { empty.get(); }, 2, 24, 0);

  auto refused = std::async(std::launch::async, [&] { return r.get("x"); });
  // Five bytes would do for a put's refusal but not here: a get's refusal is held to the nine
  // bytes of its accepted reply. The next one, with a length of 4 before the text, has exactly
  // nine.
  command.send_to(reply(hex("81") + text("gone")), receive(command).from);
  expect_error([&] { refused.get(); }, 8, 24, 5);

  auto refused_in_nine = std::async(std::launch::async, [&] { return r.get("x"); });
  command.send_to(reply(hex("81 00 00 00 04") + text("gone")), receive(command).from);
  try {
    refused_in_nine.get();
    ADD_FAILURE() << "no refusal";
  } catch (const client::mcm_error& e) {
    EXPECT_EQ(e.status(), 0x81);
    EXPECT_STREQ(e.what(), "gone");
  }
}

TEST_F(v2_client, file_larger_than_the_buffer_is_insufficient_storage) {
  bytes buffer(10);
  client::memory_receiver r(modem, buffer, quick());
  auto getting = std::async(std::launch::async, [&] { return r.get("x"); });
  // One byte more than the buffer holds. No data follows, so the announced size alone causes the
  // failure.
  accept_get(11);
  try {
    getting.get();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "insufficient storage!");
  }
}

}  // namespace
