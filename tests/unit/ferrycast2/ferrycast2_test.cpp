// libferrycast2 through its exported interface, against a scripted peer on
// real UDP sockets (in a private network namespace: 10.77.0.2 plays the
// unit, with its command port 49155 and a data port). Every exchange is
// checked on the wire; every failure against the public code it must give.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "ferrycast2/ferrycast2.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using clock_type = std::chrono::steady_clock;
using testing::ElementsAre;
using testing::IsEmpty;

const net::ipv4 unit(10, 77, 0, 2);
// At this rate a full packet of 1024 data bytes is due for about 0.08 ms (8192 bits at 100
// Mbit/s), so pacing adds no noticeable time to the tests that use it.
constexpr std::uint32_t fast = 100000;  // kbit/s

// Keeps the low 16 bits of the value in network order; anything above them is lost in the casts.
// 2500 (0x09C4) becomes 09 C4.
bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
// Reads without a bounds check, so the caller must know that four bytes exist from `at` on.
std::uint32_t u32_at(const bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
unsigned u16_at(const bytes& b, std::size_t at) { return unsigned{b[at]} << 8 | b[at + 1]; }

// The i / 251 term is what makes the packets differ. i * 7 alone repeats every 256 bytes, so every
// 1024-byte block would be the same and a swapped packet would go unnoticed. With it, byte 0 is 0
// while byte 1024 is 4 (7168 + 4, cut to eight bits).
bytes pattern(std::size_t size) {
  bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return data;
}

// Adds a byte that says how long the datagram was, and flips every bit: what
// a peer without the same transform cannot read.
class flipping_crypto final : public ferrycast2::ICrypto {
 public:
  std::uint32_t encode(const void* data, std::uint32_t length, void* out, std::uint32_t capacity) override {
    // Pins the room the library must offer a transform: 18 bytes more than the input, of which
    // this one uses a single byte.
    EXPECT_EQ(capacity, length + 18);
    auto* to = static_cast<std::uint8_t*>(out);
    const auto* from = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < length; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
    // Only the low eight bits of the length fit here: a data datagram of 8 + 1024 = 1032 bytes
    // ends in 8.
    to[length] = static_cast<std::uint8_t>(length);
    return length + 1;
  }
  // Undoes encode by dropping the last byte and flipping the rest. Each byte is read before the
  // same index is written, so `in` and `out` may be the same buffer.
  std::uint32_t decode(const void* in, void* out, std::uint32_t length) override {
    const auto* from = static_cast<const std::uint8_t*>(in);
    auto* to = static_cast<std::uint8_t*>(out);
    for (std::uint32_t i = 0; i + 1 < length; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
    return length - 1;
  }
};

// Must produce the same bytes as flipping_crypto::encode, written separately so that the peer's
// side does not depend on the class handed to the library. The appended byte is the size before it
// was added.
bytes flipped(const bytes& datagram) {
  bytes out;
  for (std::uint8_t b : datagram) out.push_back(static_cast<std::uint8_t>(~b));
  out.push_back(static_cast<std::uint8_t>(datagram.size()));
  return out;
}
// The trailing length byte is discarded without being checked, as in flipping_crypto::decode; an
// empty datagram stays empty.
bytes unflipped(const bytes& datagram) {
  bytes out;
  for (std::size_t i = 0; i + 1 < datagram.size(); ++i) out.push_back(static_cast<std::uint8_t>(~datagram[i]));
  return out;
}

struct received {
  bytes datagram;
  net::endpoint from;
};

// The unit: its command port and one data port. With flip, it speaks
// through the flipping transform.
class scripted_peer {
 public:
  // Both sockets are bound before a test starts its client, so the first open cannot arrive at a
  // port nobody holds. The command port is fixed by the protocol, while port 0 lets the system
  // choose the data port, which the tests then announce in their acceptance.
  explicit scripted_peer(bool flip = false) : flip_(flip) {
    commands_.open();
    commands_.bind({unit, kvnd::multicommand::command_port});
    data_.open();
    data_.bind({unit, 0});
  }

  std::uint16_t data_port() const { return data_.local_endpoint().port; }

  // Gives nullopt when nothing arrives in time, which lets a test assert silence with a short wait
  // as well as an arrival with the default one.
  std::optional<received> command(std::chrono::milliseconds wait = 5s) { return receive(commands_, wait); }
  std::optional<received> data(std::chrono::milliseconds wait = 5s) { return receive(data_, wait); }

  // A reply of the command protocol carrying one result.
  void reply(const received& to, const bytes& result) {
    // The 16-bit length counts the result alone, not the five bytes before it: an acceptance of 00
    // 00 07 and a port is 5 bytes, so the length is 00 05. A test that needs a wrong length or
    // type has to use reply_frame.
    send(commands_, hex("00 44 01") + be16(static_cast<unsigned>(result.size())) + result, to.from);
  }
  // A whole reply datagram, as given.
  void reply_frame(const received& to, const bytes& frame) { send(commands_, frame, to.from); }
  void send_data(const bytes& datagram, const net::endpoint& to) { send(data_, datagram, to); }

 private:
  std::optional<received> receive(net::udp_socket& socket, std::chrono::milliseconds wait) {
    if (!socket.wait_readable(static_cast<int>(wait.count()))) return std::nullopt;
    received r;
    // The buffer is opened to 2048 bytes for the receive and then cut to what came, so the size of
    // `datagram` is the size on the wire until unflipped takes off its byte.
    r.datagram.resize(2048);
    r.datagram.resize(socket.receive_from(r.datagram, r.from));
    if (flip_) r.datagram = unflipped(r.datagram);
    return r;
  }
  void send(net::udp_socket& socket, const bytes& datagram, const net::endpoint& to) {
    socket.send_to(flip_ ? flipped(datagram) : datagram, to);
  }

  bool flip_;
  net::udp_socket commands_;
  net::udp_socket data_;
};

class memory_input final : public ferrycast2::input {
 public:
  explicit memory_input(bytes data) : data_(std::move(data)) {}
  std::uint32_t size() override { return static_cast<std::uint32_t>(data_.size()); }
  // Does no range check of its own; the caller has to stay within size().
  void read(std::uint32_t offset, void* buffer, std::uint32_t length) override {
    std::memcpy(buffer, data_.data() + offset, length);
  }

 private:
  bytes data_;
};

// What the library told, in order.
class recorded_progress final : public ferrycast2::progress {
 public:
  // The callbacks append to plain vectors without a lock. The tests look at them only once the
  // call has ended, after client.get() where it ran on another thread.
  void on_start(std::uint32_t size, std::uint32_t packets) override {
    events.push_back("start " + std::to_string(size) + " " + std::to_string(packets));
  }
  void on_progress(std::uint32_t packets) override { done.push_back(packets); }
  void on_finish(bool success) override { events.push_back(success ? "finished" : "failed"); }

  std::vector<std::string> events;
  std::vector<std::uint32_t> done;
};

// The code and text of the failure a call ended with.
template <class Call>
std::pair<ferrycast2::error::code, std::string> failure_of(Call&& call) {
  // Catches only the library's own error. Another exception passes through, and from a std::async
  // call it comes out of client.get().
  try {
    call();
  } catch (const ferrycast2::error& failure) {
    // A null text becomes "(none)", both because std::string cannot be built from null and so that
    // a failure without a text can be told from one with an empty text.
    return {failure.get_code(), failure.text() != nullptr ? failure.text() : "(none)"};
  }
  ADD_FAILURE() << "the call did not fail";
  return {ferrycast2::error::code{}, ""};
}

// Plays the receiving unit of a put: accepts it as session 7, takes the data
// packets, and answers the polls: the first time that packet `lost` is
// missing (when given), then that nothing is.
struct put_seen {
  bytes open;
  net::endpoint client;
  // Resent packets are listed again, so this shows the rounds as well as the set of packets.
  std::vector<std::uint32_t> packets;  // in the order they came
  bytes content;
  unsigned polls = 0;
};

// Runs on the test's thread while the put blocks on another. If an expected datagram does not come
// within the default wait, it returns what it has so far, and the test then fails on its
// expectations instead of hanging.
put_seen receive_put(scripted_peer& peer, std::optional<std::uint32_t> lost = std::nullopt) {
  put_seen seen;
  const auto open = peer.command();
  if (!open) return seen;
  seen.open = open->datagram;
  seen.client = open->from;
  peer.reply(*open, hex("00 00 07") + be16(peer.data_port()));
  // The file size follows four bytes of header, the argument length, the client's port and the
  // packet size, two bytes each: 4 + 2 + 2 + 2 = 10.
  const std::uint32_t size = u32_at(open->datagram, 10);
  seen.content.resize(size);
  for (;;) {
    const auto datagram = peer.data();
    if (!datagram) return seen;
    const bytes& d = datagram->datagram;
    // Data datagrams start with the session (2 bytes) and the type (2 bytes). Type 3 carries a
    // packet number at 4 and its content from 8; type 4 is the poll.
    if (u16_at(d, 2) == 3) {
      const std::uint32_t packet = u32_at(d, 4);
      seen.packets.push_back(packet);
      // The number alone decides the place, so order and repeats do not matter. For 2500 bytes,
      // packet 2 goes to offset 2048 and brings the last 452.
      std::copy(d.begin() + 8, d.end(), seen.content.begin() + packet * 1024);
    } else if (u16_at(d, 2) == 4) {
      const bool first = seen.polls++ == 0;
      // The answer lists the missing packets as 32-bit numbers after the header. With `lost` = 1
      // the first poll gets 00 00 00 01 and the loop goes on to take the resend; an empty list
      // tells the client that all is there, and ends the loop.
      peer.send_data(hex("00 07 00 17") + (first && lost ? be32(*lost) : bytes{}), datagram->from);
      if (!(first && lost)) return seen;
    }
  }
}

TEST(ferrycast2_put, sends_every_packet_paced_and_resends_what_the_peer_missed) {
  scripted_peer peer;
  const bytes content = pattern(2500);
  recorded_progress progress;
  auto client = std::async(std::launch::async, [&] {
    memory_input input(content);
    ferrycast2::put(unit.value(), fast, "modem-config-3", input, progress);
  });
  const put_seen seen = receive_put(peer, 1);
  client.get();

  // The open: version 0, type 0x43, one command 38 with its argument.
  EXPECT_EQ(seen.open, hex("00 43 01 26") + be16(4 + 4 + 4 + 14) + be16(seen.client.port) + be16(1024) + be32(2500) +
                           be32(14) + text("modem-config-3"));
  // Packets 0 to 2 make the first round; the second 1 is the resend asked for in the first poll's
  // answer, and nothing else may be repeated.
  EXPECT_THAT(seen.packets, ElementsAre(0, 1, 2, 1));
  EXPECT_EQ(seen.content, content);
  EXPECT_THAT(progress.events, ElementsAre("start 2500 3", "finished"));
  // The count can fall: 1, 2, 3 for the first round, 2 once one packet is reported missing, 3
  // after its resend, and 3 again for the empty list.
  EXPECT_THAT(progress.done, ElementsAre(1, 2, 3, 2, 3, 3));
}

// The boundary case of the packet count: 1024 bytes must not bring an empty packet 1 after packet
// 0.
TEST(ferrycast2_put, a_file_of_exactly_one_packet_travels_in_one) {
  scripted_peer peer;
  const bytes content = pattern(1024);
  auto client = std::async(std::launch::async, [&] {
    memory_input input(content);
    ferrycast2::put(unit.value(), fast, "one", input);
  });
  const put_seen seen = receive_put(peer);
  client.get();
  EXPECT_THAT(seen.packets, ElementsAre(0));
  EXPECT_EQ(seen.content, content);
}

TEST(ferrycast2_put, an_empty_file_fails_with_code_5_before_anything_is_sent) {
  scripted_peer peer;
  memory_input empty({});
  recorded_progress progress;
  // Called on the test's own thread, since no peer has to answer for it to return.
  const auto [code, text] = failure_of([&] { ferrycast2::put(unit.value(), fast, "lzma", empty, progress); });
  EXPECT_EQ(code, ferrycast2::error::unexpected_answer);
  EXPECT_EQ(text, "(none)");
  EXPECT_EQ(peer.command(200ms), std::nullopt);
  // on_finish(false) comes even though on_start never did.
  EXPECT_THAT(progress.events, ElementsAre("failed"));
}

TEST(ferrycast2_put, a_silent_peer_fails_with_code_4_after_three_opens_5_seconds_apart) {
  scripted_peer peer;
  recorded_progress progress;
  auto client = std::async(std::launch::async, [&] {
    memory_input input(pattern(100));
    return failure_of([&] { ferrycast2::put(unit.value(), fast, "lzma", input, progress); });
  });
  std::vector<clock_type::time_point> opens;
  for (int i = 0; i < 3; ++i) {
    // Seven seconds leaves room beyond the expected five, so a late open is still recorded and
    // shows up in the intervals below. The whole test takes about 15 seconds.
    if (peer.command(7s)) opens.push_back(clock_type::now());
  }
  // get() blocks until the put gives up, so it has to come before the clock is read for the wait
  // after the last open.
  EXPECT_EQ(client.get().first, ferrycast2::error::no_answer);
  EXPECT_NEAR(std::chrono::duration<double>(clock_type::now() - opens.back()).count(), 5.0, 0.3);
  // With no wait at all this sees only what is already queued, which is enough because the put has
  // ended.
  EXPECT_EQ(peer.command(0ms), std::nullopt) << "three opens in all";
  ASSERT_EQ(opens.size(), 3u);
  for (std::size_t i = 1; i < opens.size(); ++i) {
    EXPECT_NEAR(std::chrono::duration<double>(opens[i] - opens[i - 1]).count(), 5.0, 0.3);
  }
  EXPECT_THAT(progress.events, ElementsAre("failed"));
}

TEST(ferrycast2_put, cancelling_ends_the_pacing_wait_at_once_with_code_1) {
  scripted_peer peer;
  // Declared before the future on purpose: a future from std::async waits in its destructor, so if
  // an ASSERT leaves the test early the put ends before the event, the progress and the peer it
  // uses are destroyed.
  ferrycast2::cancel_event cancel;
  recorded_progress progress;
  // 16 kbit/s: half a second between packets.
  auto client = std::async(std::launch::async, [&] {
    memory_input input(pattern(20000));
    return failure_of([&] { ferrycast2::put(unit.value(), 16, "slow", input, progress, cancel); });
  });
  const auto open = peer.command();
  ASSERT_TRUE(open);
  peer.reply(*open, hex("00 00 01") + be16(peer.data_port()));
  ASSERT_TRUE(peer.data());  // the first packet; the put now waits for the next one's turn
  const auto signalled = clock_type::now();
  cancel.signal();
  EXPECT_EQ(client.get().first, ferrycast2::error::protocol);
  // A packet's turn lasts about 512 ms here (8192 bits at 16 kbit/s), so ending within 100 ms
  // shows that the wait was interrupted and did not run out.
  EXPECT_LT(clock_type::now() - signalled, 100ms);
  EXPECT_EQ(peer.data(50ms), std::nullopt) << "no packet after the first: it was waiting its turn";
  // 20000 / 1024 is 19.5, rounded up to 20 packets. The start was reported because the open had
  // been accepted before the cancel.
  EXPECT_THAT(progress.events, ElementsAre("start 20000 20", "failed"));
  EXPECT_TRUE(cancel.signalled()) << "the caller's event is left as it was";
}

TEST(ferrycast2_put, cancelling_ends_the_wait_for_an_answer_too) {
  scripted_peer peer;
  ferrycast2::cancel_event cancel;
  auto client = std::async(std::launch::async, [&] {
    memory_input input(pattern(10));
    ferrycast2::progress quiet;
    return failure_of([&] { ferrycast2::put(unit.value(), fast, "lzma", input, quiet, cancel); });
  });
  // The open is taken but left unanswered, so the put is in its 5-second wait for a reply when the
  // signal comes.
  ASSERT_TRUE(peer.command());
  const auto signalled = clock_type::now();
  cancel.signal();
  EXPECT_EQ(client.get().first, ferrycast2::error::protocol);
  EXPECT_LT(clock_type::now() - signalled, 100ms);
}

// Answers to the open command, and the code each must give.
struct open_answer {
  const char* what;
  // Whole, so that the type and the length field can be wrong too, which reply() would not allow.
  bytes frame;  // the whole reply datagram
  ferrycast2::error::code code;
  const char* text;
};

TEST(ferrycast2_open, each_answer_that_is_not_an_acceptance_gives_its_code) {
  // The lengths add up except where that is the point. The bare refusal has 0D = 1 + 12 characters
  // after 81, the counted one 0F = 1 + 4 + 10 with its own count 0A. The short result stops before
  // the port, and the last frame claims 9 bytes where 5 follow.
  const std::vector<open_answer> answers = {
      {"a refusal with a bare text", hex("00 44 01 00 0D 81") + text("invalid name"), ferrycast2::error::refused,
       "invalid name"},
      {"a refusal with a counted text", hex("00 44 01 00 0F 01 00 00 00 0A") + text("No storage"),
       ferrycast2::error::refused, "No storage"},
      {"another reply type", hex("00 45 01 00 05 00 00 01 CE FE"), ferrycast2::error::unexpected_answer, "(none)"},
      {"a result too short", hex("00 44 01 00 03 00 00 01"), ferrycast2::error::unexpected_answer, "(none)"},
      {"a length that is not the datagram's", hex("00 44 01 00 09 00 00 01 CE FE"),
       ferrycast2::error::unexpected_answer, "(none)"},
  };
  for (const open_answer& answer : answers) {
    SCOPED_TRACE(answer.what);
    scripted_peer peer;
    recorded_progress progress;
    auto client = std::async(std::launch::async, [&] {
      memory_input input(pattern(10));
      return failure_of([&] { ferrycast2::put(unit.value(), fast, "lzma", input, progress); });
    });
    const auto open = peer.command();
    ASSERT_TRUE(open);
    peer.reply_frame(*open, answer.frame);
    const auto [code, text] = client.get();
    EXPECT_EQ(code, answer.code);
    EXPECT_EQ(text, answer.text);
    // A refused transfer never started; the others failed on the way.
    EXPECT_THAT(progress.events, answer.code == ferrycast2::error::refused ? std::vector<std::string>{}
                                                                           : std::vector<std::string>{"failed"});
  }
}

TEST(ferrycast2_get, a_refused_name_gives_code_6_with_the_peers_text) {
  scripted_peer peer;
  scratch_dir dir;
  auto client = std::async(std::launch::async, [&] {
    std::unique_ptr<ferrycast2::output> file(ferrycast2::create_file_output(dir.file("out").c_str()));
    return failure_of([&] { ferrycast2::get(unit.value(), 512, "no-such-item", *file); });
  });
  const auto open = peer.command();
  ASSERT_TRUE(open);
  // Same layout as the open of a put, with command 27 and the requested rate, 512, where a put has
  // the file size. The argument length is 4 + 4 + 4 + 12 = 24.
  EXPECT_EQ(open->datagram, hex("00 43 01 27") + be16(4 + 4 + 4 + 12) + be16(open->from.port) + be16(1024) + be32(512) +
                                be32(12) + text("no-such-item"));
  peer.reply(*open, hex("81") + text("invalid name"));
  EXPECT_EQ(client.get(), std::make_pair(ferrycast2::error::refused, std::string("invalid name")));
}

// Plays the transmitting unit of a get: accepts it with the file's size,
// waits for Start, then sends the packets of the first round (some of them
// twice, some not at all), polls, and sends what the client lists.
TEST(ferrycast2_get, stores_every_packet_once_and_finishes_on_an_empty_list) {
  const bytes content = pattern(4000);
  auto packet = [&](std::uint32_t i) {
    const std::size_t from = i * 1024;
    // Cuts the last packet to the file's end: 4000 bytes make three packets of 1024 and one of
    // 928.
    const std::size_t to = std::min(content.size(), from + 1024);
    return hex("00 05 00 03") + be32(i) +
           bytes(content.begin() + static_cast<long>(from), content.begin() + static_cast<long>(to));
  };
  scripted_peer peer;
  scratch_dir dir;
  recorded_progress progress;
  auto client = std::async(std::launch::async, [&] {
    // The lambda owns the output, so the file object is destroyed before client.get() returns and
    // the test can then read the file.
    std::unique_ptr<ferrycast2::output> file(ferrycast2::create_file_output(dir.file("got").c_str()));
    ferrycast2::get(unit.value(), fast, "eventlog", *file, progress);
  });
  const auto open = peer.command();
  ASSERT_TRUE(open);
  // Unlike the answer to a put, this acceptance carries the file size after the port, since the
  // client cannot know it.
  peer.reply(*open, hex("00 00 05") + be16(peer.data_port()) + be32(4000));
  const auto start = peer.data();
  ASSERT_TRUE(start);
  EXPECT_EQ(start->datagram, hex("00 05 00 0F"));
  // The client's data address is learned from Start, so no packet can be sent before it has
  // arrived.
  const net::endpoint client_at = start->from;
  // Packet 2 comes twice and packets 1 and 3 not at all, so one round covers a duplicate, a gap in
  // the middle and a missing end.
  for (std::uint32_t i : {0u, 2u, 2u}) peer.send_data(packet(i), client_at);
  peer.send_data(hex("00 05 00 04"), client_at);
  const auto missing = peer.data();
  ASSERT_TRUE(missing);
  // The duplicate must not hide a gap: the list names exactly 1 and 3, in ascending order.
  EXPECT_EQ(missing->datagram, hex("00 05 00 17") + be32(1) + be32(3));
  for (std::uint32_t i : {1u, 3u}) peer.send_data(packet(i), client_at);
  peer.send_data(hex("00 05 00 04"), client_at);
  const auto none = peer.data();
  ASSERT_TRUE(none);
  // A list without numbers is the client's word that it has everything, after which get returns.
  EXPECT_EQ(none->datagram, hex("00 05 00 17"));
  client.get();
  EXPECT_EQ(text(read_file(dir.file("got"))), content);
  EXPECT_THAT(progress.events, ElementsAre("start 4000 4", "finished"));
  EXPECT_THAT(progress.done, ElementsAre(1, 2, 2, 2, 3, 3, 4));
}

TEST(ferrycast2_transform, carries_every_datagram_of_a_put_both_ways) {
  // This peer flips all it sends and unflips all it receives, on both ports. The put can therefore
  // finish only if the library encodes its open, packets and polls, and decodes the acceptance and
  // the poll answer.
  scripted_peer peer(true);
  const bytes content = pattern(3000);
  flipping_crypto crypto;
  auto client = std::async(std::launch::async, [&] {
    memory_input input(content);
    ferrycast2::progress quiet;
    ferrycast2::cancel_event cancel;
    ferrycast2::put(unit.value(), fast, "lzma", input, quiet, cancel, &crypto);
  });
  const put_seen seen = receive_put(peer);
  client.get();
  EXPECT_EQ(seen.content, content);
}

TEST(ferrycast2_files, report_their_failures_with_code_3_and_a_text) {
  scratch_dir dir;
  // The create functions hand ownership to the caller; the delete matters only if the call wrongly
  // succeeds, so that the test does not leak.
  const auto missing = failure_of([&] { delete ferrycast2::create_file_input(dir.file("missing").c_str()); });
  EXPECT_EQ(missing, std::make_pair(ferrycast2::error::file, std::string("Cannot open file for input")));
  // A directory cannot be opened for writing, which gives a failure that does not depend on file
  // permissions.
  const auto directory = failure_of([&] { delete ferrycast2::create_file_output(dir.path().c_str()); });
  EXPECT_EQ(directory, std::make_pair(ferrycast2::error::file, std::string("Cannot open file for output")));

  const std::string path = dir.write("short", "0123456789");
  std::unique_ptr<ferrycast2::input> input(ferrycast2::create_file_input(path.c_str()));
  EXPECT_EQ(input->size(), 10u);
  char buffer[8];
  // Ends exactly at the tenth byte, the last range that is allowed.
  input->read(6, buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Bytes 8 to 11 are asked of a 10-byte file: the two that exist are not given as a short read,
  // the call fails.
  const auto past = failure_of([&] { input->read(8, buffer, 4); });
  EXPECT_EQ(past, std::make_pair(ferrycast2::error::file, std::string("File read failed")));
}

TEST(ferrycast2_error, copies_keep_their_own_text) {
  ferrycast2::error original(ferrycast2::error::refused, "invalid name");
  ferrycast2::error copy = original;
  // Assigning over the original after the copy was made would expose a copy that merely pointed at
  // the original's text.
  original = ferrycast2::error(ferrycast2::error::no_answer);
  EXPECT_STREQ(copy.text(), "invalid name");
  EXPECT_STREQ(copy.what(), "invalid name");
  // An error made without a text reports null from text(), while what() falls back to words for
  // its code, so what() can be printed in either case.
  EXPECT_EQ(original.text(), nullptr);
  EXPECT_STREQ(original.what(), "no answer");
}

}  // namespace
