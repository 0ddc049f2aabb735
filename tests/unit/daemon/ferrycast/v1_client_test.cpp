// The version-1 client against a scripted modem on port 49153 of 10.77.0.2
// (inside a private network namespace): the messages byte for byte, the CRC
// check, and each wrong answer against the error value it must produce.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <future>
#include <string>
#include <vector>

#include "common/mcmd/ports.h"
#include "daemon/ferrycast/v1/client_error.h"
#include "daemon/ferrycast/v1/receiver.h"
#include "daemon/ferrycast/v1/transmitter.h"
#include "tests/support/bytes.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace client = kvnd::ferrycast::v1::client;

const net::ipv4 modem(10, 77, 0, 2);
const bytes magic = hex("A7 B8 C9 DA");

// The scripted modem has to answer within this wait, or the client repeats its request and the
// extra datagram upsets the next receive(). Failing cases sit through three waits, so it stays
// short.
client::settings quick() {
  client::settings s;
  s.wait = 100ms;
  s.settle = 0ms;
  return s;
}

// Numbers travel most significant byte first: 1424 becomes 00 00 05 90.
bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// The eight bytes that open a well-formed message in either direction: the command code, then the
// magic.
bytes command(std::uint32_t code) { return be32(code) + magic; }

// The CRC is a parameter rather than computed here, so a test can pair damaged data with the CRC
// of the intact data. It covers the data alone, not the 20 bytes of header before it.
bytes data_packet(std::uint32_t number, const bytes& data, std::uint32_t crc) {
  return command(3) + be32(number) + be32(static_cast<std::uint32_t>(data.size())) + be32(crc) + data;
}

std::uint32_t crc_of(const bytes& data) {
  return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

// The values repeat only every 256 bytes, and 1424 is no multiple of 256, so packets stored in
// each other's place would not compare equal.
bytes pattern(std::size_t size) {
  bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return b;
}

struct received {
  bytes datagram;
  net::endpoint from;
};

// Checks all three numbers of a client::error and adds its text to a mismatch. An exception of
// another type passes through and fails the test by itself.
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

// Counts the entries "." and ".." and the directory's own descriptor as well. They are the same in
// each call, so two results can be compared, but neither is the true number.
std::size_t open_descriptors() {
  std::size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

class v1_client : public testing::Test {
 protected:
  v1_client() {
    peer.open();
    peer.bind({modem, kvnd::multicommand::ferrycast_v1_port});
  }
  // The constructor has already opened peer, so its socket is part of the baseline and only
  // sockets left over by a transfer make a difference.
  void SetUp() override { descriptors = open_descriptors(); }
  // Every exit of a transfer closes its socket.
  void TearDown() override { EXPECT_EQ(open_descriptors(), descriptors); }
  // Returns the next datagram and its sender, which is where answers must go. After five seconds
  // of silence it records a failure and returns an empty datagram, so the test carries on instead
  // of hanging.
  received receive() {
    received r;
    if (!peer.wait_readable(5000)) {
      ADD_FAILURE() << "nothing received";
      return r;
    }
    r.datagram.resize(2048);
    // Cut to the received length, so that comparing whole vectors also catches missing or surplus
    // bytes.
    r.datagram.resize(peer.receive_from(r.datagram, r.from));
    return r;
  }

  net::udp_socket peer;
  std::size_t descriptors = 0;
};

TEST_F(v1_client, get_asks_accepts_intact_packets_and_answers_polls) {
  const bytes file = pattern(2000);
  const bytes first(file.begin(), file.begin() + 1424);
  const bytes second(file.begin() + 1424, file.end());
  bytes buffer(4000, 0xEE);
  client::receiver r(modem, buffer, quick());
  // get() blocks until the transfer ends, so it runs on its own thread while the test plays the
  // modem.
  auto getting = std::async(std::launch::async, [&] { return r.get(); });

  const received ask = receive();
  EXPECT_EQ(ask.datagram, command(61) + hex("00 00 02 00 00 00 01"));
  // Announces file size, data bytes per packet and packet count: 2000 bytes at 1424 each make two
  // packets, the second with 576.
  peer.send_to(command(1) + be32(2000) + be32(1424) + be32(2) + hex("01 01 03 00") + bytes(8, 0) + be32(0), ask.from);
  EXPECT_EQ(receive().datagram, command(21) + be32(2000)) << "the answer repeats the file size";

  bytes damaged = first;
  // One flipped bit under the CRC of the intact data: the packet must be dropped and asked for
  // again.
  damaged[5] ^= 0x40;
  peer.send_to(data_packet(0, damaged, crc_of(first)), ask.from);
  peer.send_to(data_packet(1, second, crc_of(second)), ask.from);
  peer.send_to(command(4) + hex("01 07"), ask.from);
  // The answer to a poll is a count followed by that many packet numbers. Packet 1 arrived intact
  // although packet 0 was missing, so only 0 is listed.
  EXPECT_EQ(receive().datagram, command(23) + be32(1) + be32(0)) << "the damaged packet is missing";
  peer.send_to(data_packet(0, first, crc_of(first)), ask.from);
  peer.send_to(command(4) + hex("01 07"), ask.from);
  // A count of zero says that nothing is missing and ends the get.
  EXPECT_EQ(receive().datagram, command(23) + be32(0));
  EXPECT_EQ(getting.get(), 2000u);
  EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 2000), file);
}

// An intact packet shorter than its slot does not count: it would leave a
// hole in the file that no list asks for again.
TEST_F(v1_client, get_counts_only_packets_of_their_slots_length) {
  const bytes file = pattern(2000);
  const bytes first(file.begin(), file.begin() + 1424);
  const bytes second(file.begin() + 1424, file.end());
  // Both short packets carry a correct CRC, so only their length can rule them out: 1423 bytes
  // instead of 1424, and 100 instead of 576.
  const bytes first_short(first.begin(), first.end() - 1);
  const bytes second_short(second.begin(), second.begin() + 100);
  bytes buffer(4000, 0xEE);
  client::receiver r(modem, buffer, quick());
  auto getting = std::async(std::launch::async, [&] { return r.get(); });

  const received ask = receive();
  peer.send_to(command(1) + be32(2000) + be32(1424) + be32(2) + hex("01 01 03 00") + bytes(8, 0) + be32(0), ask.from);
  EXPECT_EQ(receive().datagram, command(21) + be32(2000));
  peer.send_to(data_packet(0, first_short, crc_of(first_short)), ask.from);
  peer.send_to(data_packet(1, second_short, crc_of(second_short)), ask.from);
  peer.send_to(command(4) + hex("01 07"), ask.from);
  EXPECT_EQ(receive().datagram, command(23) + be32(2) + be32(0) + be32(1)) << "both short packets are missing";

  // Sent in reverse order; the packet number decides where the data lands in the buffer.
  peer.send_to(data_packet(1, second, crc_of(second)), ask.from);
  peer.send_to(data_packet(0, first, crc_of(first)), ask.from);
  peer.send_to(command(4) + hex("01 07"), ask.from);
  EXPECT_EQ(receive().datagram, command(23) + be32(0));
  EXPECT_EQ(getting.get(), 2000u);
  EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 2000), file);
}

TEST_F(v1_client, put_announces_sends_and_finishes_on_an_empty_list) {
  const bytes file = pattern(1500);
  client::transmitter t(modem, file, quick());
  auto putting = std::async(std::launch::async, [&] { t.put(); });

  const received announce = receive();
  EXPECT_EQ(announce.datagram,
            command(1) + be32(1500) + be32(1424) + be32(2) + hex("01 01 03 00") + bytes(8, 0) + be32(0));
  // Zero accepts the announcement; another value refuses it, as the table of bad answers below
  // shows with 5.
  peer.send_to(command(21) + be32(0), announce.from);
  const bytes first(file.begin(), file.begin() + 1424);
  const bytes second(file.begin() + 1424, file.end());
  EXPECT_EQ(receive().datagram, data_packet(0, first, crc_of(first)));
  EXPECT_EQ(receive().datagram, data_packet(1, second, crc_of(second)));
  EXPECT_EQ(receive().datagram, command(4) + hex("01 07"));
  // Asks for packet 1 alone, so only that one is sent again, followed by a new poll.
  peer.send_to(command(23) + be32(1) + be32(1), announce.from);
  EXPECT_EQ(receive().datagram, data_packet(1, second, crc_of(second)));
  EXPECT_EQ(receive().datagram, command(4) + hex("01 07"));
  peer.send_to(command(23) + be32(0), announce.from);
  // Waits for put() to return and rethrows what it threw, which would fail the test.
  putting.get();
}

// One wrong answer and the error it must cause. Each row fills either to_initialize or to_poll,
// which decides how far the transfer gets before it goes wrong.
struct bad_answer {
  const char* what;
  bytes to_initialize;  // empty: the announcement is accepted
  bytes to_poll;
  std::uint32_t major, minor, value;
};

class v1_put : public v1_client, public testing::WithParamInterface<bad_answer> {};

TEST_P(v1_put, fails_with_its_error_value) {
  const bytes file = pattern(1500);
  client::transmitter t(modem, file, quick());
  auto putting = std::async(std::launch::async, [&] { t.put(); });
  const received announce = receive();
  if (!GetParam().to_initialize.empty()) {
    peer.send_to(GetParam().to_initialize, announce.from);
  } else {
    peer.send_to(command(21) + be32(0), announce.from);
    // 1500 bytes make two data packets, then comes the poll. All three are read first, so the bad
    // list goes out only once the client has asked for it.
    receive();
    receive();
    receive();  // the poll
    peer.send_to(GetParam().to_poll, announce.from);
  }
  expect_error([&] { putting.get(); }, GetParam().major, GetParam().minor, GetParam().value);
}

// The file has packets 0 and 1, so a list naming packet 2 or counting three entries cannot be
// right. For a bad magic or a foreign command, the error's value is the word that was received.
INSTANTIATE_TEST_SUITE_P(
    table, v1_put,
    testing::Values(bad_answer{"negative_acknowledgement", command(21) + be32(5), {}, 7, 21, 5},
                    bad_answer{"bad_magic", be32(21) + hex("01 02 03 04") + be32(0), {}, 7, 19, 0x01020304},
                    bad_answer{"other_command", command(23) + be32(0), {}, 7, 20, 23},
                    bad_answer{"list_beyond_the_file", {}, command(23) + be32(1) + be32(2), 12, 24, 1},
                    bad_answer{"longer_list_than_the_file", {}, command(23) + be32(3) + be32(0), 12, 23, 3},
                    bad_answer{"list_with_bad_magic", {}, be32(23) + hex("00 00 00 00") + be32(0), 12, 19, 0},
                    bad_answer{"list_of_other_command", {}, command(21) + be32(0), 10, 20, 21}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(v1_client, silent_modem_fails_get_and_put_after_three_requests) {
  bytes buffer(100);
  client::receiver r(modem, buffer, quick());
  // Nobody has to answer, so this runs on the test's own thread. The requests wait in peer's
  // socket and are counted afterwards.
  expect_error([&] { r.get(); }, 7, 22, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(receive().datagram.size(), 15u);

  const bytes file = pattern(10);
  client::transmitter t(modem, file, quick());
  try {
    t.put();
    ADD_FAILURE() << "no error";
  } catch (const client::error& e) {
    EXPECT_STREQ(e.what(), "ferrycast::error (InitializeRsp, RetriesExhausted, 3)");
  }
  // An announcement is 36 bytes: 8 of command and magic, 12 of sizes and count, 16 of the rest.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(receive().datagram.size(), 36u);
  EXPECT_FALSE(peer.wait_readable(0));
}

TEST_F(v1_client, unanswered_polls_fail_after_three) {
  const bytes file = pattern(10);
  client::transmitter t(modem, file, quick());
  auto putting = std::async(std::launch::async, [&] { t.put(); });
  peer.send_to(command(21) + be32(0), receive().from);
  // Takes the only data packet off the queue, so that just the three polls are left to compare.
  receive();
  expect_error([&] { putting.get(); }, 12, 22, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(receive().datagram, command(4) + hex("01 07"));
}

TEST_F(v1_client, announced_geometry_is_checked_before_the_size) {
  bytes buffer(100);
  client::receiver r(modem, buffer, quick());
  auto inconsistent = std::async(std::launch::async, [&] { return r.get(); });
  // 3000 bytes at 1424 each need three packets, not two. The file is also too large for the
  // 100-byte buffer, so this error proves which check comes first.
  peer.send_to(command(1) + be32(3000) + be32(1424) + be32(2) + hex("01 01 03 00") + bytes(8, 0) + be32(0),
               receive().from);
  expect_error([&] { inconsistent.get(); }, 2, 25, 0);

  auto too_large = std::async(std::launch::async, [&] { return r.get(); });
  // One packet for 101 bytes is consistent, so now the size check decides, with the file one byte
  // larger than the buffer. The same receiver is used again after its failed get.
  peer.send_to(command(1) + be32(101) + be32(1424) + be32(1) + hex("01 01 03 00") + bytes(8, 0) + be32(0),
               receive().from);
  try {
    too_large.get();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "insufficient storage!");
  }
}

}  // namespace
