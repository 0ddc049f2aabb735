// The client transaction against a real UDP peer on the modem's command port
// (run inside a private network namespace: 10.77.0.2 plays the modem).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <span>
#include <thread>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/transaction.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using bytes = std::vector<std::uint8_t>;
using kvnd::multicommand::transaction;

// Both addresses must belong to the machine the test runs on, or binding to them fails; the
// network namespace provides them.
const net::ipv4 modem(10, 77, 0, 2);
const net::ipv4 stranger(10, 77, 0, 1);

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

// The wait is bounded, so a client that sends nothing is reported as a failure. The buffer is
// first made large enough for the datagrams used here, then cut to the length received, so that
// comparisons see no padding.
received receive(net::udp_socket& socket) {
  EXPECT_TRUE(socket.wait_readable(5000));
  received r;
  r.datagram.resize(2048);
  r.datagram.resize(socket.receive_from(r.datagram, r.from));
  return r;
}

class client_transaction : public testing::Test {
 protected:
  // Bound before the test body runs, so no request is sent before the port is open. The port is
  // fixed, so two of these tests cannot run at the same time in one namespace.
  net::udp_socket peer = bound_socket({modem, kvnd::multicommand::command_port});
};

TEST_F(client_transaction, frames_commands_and_reads_results_in_order) {
  transaction t(modem, 3, 2000ms, code::modem_read_status);
  t.payload().write<std::uint16_t>(0xBEEF);
  t.add_command(code::modem_read_current_area);
  // send blocks until a reply or a timeout, so it runs on its own thread while this one plays the
  // modem. The transaction must be left alone until get returns, which also rethrows whatever send
  // threw.
  auto sending = std::async(std::launch::async, [&] { t.send(); });

  const received request = receive(peer);
  // Version 0, type 0x43 and a count of 2, then for each command a one-byte code, a two-byte
  // length and the payload: 08, 00 02, BE EF, and 22, 00 00.
  EXPECT_THAT(request.datagram, testing::ElementsAre(0x00, 0x43, 0x02, 0x08, 0x00, 0x02, 0xBE, 0xEF, 0x22, 0x00, 0x00));
  // Results carry a length but no code in this version, so they belong to the commands purely by
  // their order.
  const bytes reply = {0x00, 0x44, 0x02, 0x00, 0x01, 0x07, 0x00, 0x02, 0xAA, 0xBB};
  peer.send_to(reply, request.from);
  sending.get();

  ASSERT_TRUE(t.has_result());
  EXPECT_EQ(t.result().read<std::uint8_t>(), 0x07);
  // Each call of result gives the same current stream and not a fresh copy: the byte read a line
  // earlier is gone. Only next_result moves to the following command.
  EXPECT_EQ(t.result().remaining(), 0u);
  t.next_result();
  EXPECT_EQ(t.result().read<std::uint16_t>(), 0xAABB);
}

// Version 1 spends two bytes on each code, 81 00 for the first. The second command is added with a
// narrow code and widened to 00 EC, because the width belongs to the frame and not to the command.
TEST_F(client_transaction, wide_codes_go_in_a_frame_of_version_1) {
  transaction t(modem, 3, 2000ms, transaction::wide_code{code::read_decision_records});
  t.payload().write<std::uint8_t>(0x5A);
  t.add_command(code::status_text);
  auto sending = std::async(std::launch::async, [&] { t.send(); });

  const received request = receive(peer);
  EXPECT_THAT(request.datagram,
              testing::ElementsAre(0x01, 0x43, 0x02, 0x81, 0x00, 0x00, 0x01, 0x5A, 0x00, 0xEC, 0x00, 0x00));
  // A reply of version 0 is not this frame's; the version-1 reply repeats
  // each code before its result.
  peer.send_to(bytes{0x00, 0x44, 0x01, 0x00, 0x01, 0x09}, request.from);
  // The result here is 07 where the version 0 datagram sent just before has 09, so the check below
  // tells which of the two was taken.
  const bytes reply = {0x01, 0x44, 0x02, 0x81, 0x00, 0x00, 0x01, 0x07, 0x00, 0xEC, 0x00, 0x02, 0xAA, 0xBB};
  peer.send_to(reply, request.from);
  sending.get();

  ASSERT_TRUE(t.has_result());
  EXPECT_EQ(t.result().read<std::uint8_t>(), 0x07);
  t.next_result();
  EXPECT_EQ(t.result().read<std::uint16_t>(), 0xAABB);
}

TEST_F(client_transaction, a_later_16_bit_code_needs_a_frame_of_version_1) {
  transaction wide(modem, 1, 2000ms, transaction::wide_code{code::read_decision_records});
  // The code 0x8009 does not fit in one byte and goes out as 80 09, followed by a length of zero.
  wide.add_command(transaction::wide_code{code::status_text_wide});
  auto sending = std::async(std::launch::async, [&] { wide.send(); });
  const received request = receive(peer);
  EXPECT_THAT(request.datagram, testing::ElementsAre(0x01, 0x43, 0x02, 0x81, 0x00, 0x00, 0x00, 0x80, 0x09, 0x00, 0x00));
  peer.send_to(bytes{0x01, 0x44, 0x00}, request.from);
  sending.get();

  transaction narrow(modem, 1, 2000ms, code::status_text);
  // The form of the frame is settled by the constructor. A version 0 frame has one byte for a
  // code, so the wide one is refused when it is added, before anything is sent.
  EXPECT_THROW(narrow.add_command(transaction::wide_code{code::status_text_wide}), std::invalid_argument);
}

// A count of zero is a valid answer even though one command was sent: send returns normally, and
// the caller must ask has_result before using a result.
TEST_F(client_transaction, zero_count_reply_has_no_result) {
  transaction t(modem, 1, 2000ms, code::modem_switch_transmission);
  auto sending = std::async(std::launch::async, [&] { t.send(); });
  const received request = receive(peer);
  peer.send_to(bytes{0x00, 0x44, 0x00}, request.from);
  sending.get();
  EXPECT_FALSE(t.has_result());
}

TEST_F(client_transaction, datagram_waiting_before_the_send_is_discarded) {
  transaction t(modem, 1, 2000ms, code::modem_read_current_area);
  // The client's port is known before send, so a datagram can already wait in its queue. It is
  // well formed and comes from the right address; only its value, 01 instead of 02, sets it apart
  // from the real reply.
  peer.send_to(bytes{0x00, 0x44, 0x01, 0x00, 0x01, 0x01}, {modem, t.local_endpoint().port});
  std::this_thread::sleep_for(20ms);  // let the stale datagram land in the client's queue
  auto sending = std::async(std::launch::async, [&] { t.send(); });
  const received request = receive(peer);
  peer.send_to(bytes{0x00, 0x44, 0x01, 0x00, 0x01, 0x02}, request.from);
  sending.get();
  EXPECT_EQ(t.result().read<std::uint8_t>(), 0x02);
}

TEST_F(client_transaction, foreign_and_malformed_replies_are_ignored_until_timeout) {
  // Port 0 lets the system pick a free one; only the address has to differ from the modem's.
  net::udp_socket impostor = bound_socket({stranger, 0});
  constexpr unsigned attempts = 3;
  transaction t(modem, attempts, 300ms, code::modem_read_status);
  auto sending = std::async(std::launch::async, [&] { t.send(); });

  for (unsigned attempt = 1; attempt <= attempts; ++attempt) {
    // Each attempt sends the request anew, so receiving one per round shows that the three bad
    // replies did not end the transaction.
    const received request = receive(peer);
    impostor.send_to(bytes{0x00, 0x44, 0x01, 0x00, 0x00}, request.from);  // right frame, wrong address
    peer.send_to(bytes{0x00, 0x41, 0x01, 0x00, 0x00}, request.from);      // right address, wrong type
    peer.send_to(bytes{0x01, 0x44, 0x01, 0x00, 0x00}, request.from);      // right address, wrong version
  }
  try {
    sending.get();
    FAIL() << "the transaction did not time out";
  } catch (const kvnd::multicommand::timeout& e) {
    EXPECT_STREQ(e.what(), "A timeout occured processing your request!");
  }
  // Looks without waiting, after the client has given up, for a request beyond the three already
  // taken.
  EXPECT_FALSE(peer.wait_readable(0)) << "more attempts than asked for";
}

// Datagrams that do not answer a version-1 request of the commands 0x8100
// and 0xEC, each with why.
const std::pair<const char*, bytes> not_answers[] = {
    {"another type", {0x01, 0x41, 0x02, 0x81, 0x00, 0x00, 0x01, 0x07}},
    {"another version", {0x00, 0x44, 0x02, 0x81, 0x00, 0x00, 0x01, 0x07}},
    {"another first code", {0x01, 0x44, 0x02, 0x81, 0x01, 0x00, 0x01, 0x07}},
    {"no count", {0x01, 0x44}},
};

TEST_F(client_transaction, datagrams_that_do_not_answer_the_request_are_dropped) {
  transaction t(modem, 1, 2000ms, transaction::wide_code{code::read_decision_records});
  t.add_command(code::status_text);
  auto sending = std::async(std::launch::async, [&] { t.send(); });
  const received request = receive(peer);
  // There is only one attempt, so the client must drop all four and go on waiting for the good
  // reply within that same attempt.
  for (const auto& [why, datagram] : not_answers) peer.send_to(datagram, request.from);
  const bytes reply = {0x01, 0x44, 0x02, 0x81, 0x00, 0x00, 0x01, 0x07, 0x00, 0xEC, 0x00, 0x01, 0x09};
  peer.send_to(reply, request.from);
  sending.get();
  EXPECT_EQ(t.result().read<std::uint8_t>(), 0x07);
  t.next_result();
  EXPECT_EQ(t.result().read<std::uint8_t>(), 0x09);
}

// Sends the datagrams of another type and of another version, and a
// well-formed reply from another address, to the client every 200 ms until
// stopped or for at most 10 s.
class junk_sender {
 public:
  // Ends the test even if each datagram restarts the client's wait: the junk then stops by itself,
  // send times out at last, and stop returns false.
  static constexpr auto longest = 10s;

  // The thread uses both the socket and this object by reference, so the socket must outlive the
  // sender and the sender must not be moved.
  explicit junk_sender(net::udp_socket& peer, net::endpoint client)
      : thread_([&peer, client, this] {
          net::udp_socket impostor = bound_socket({stranger, 0});
          const auto until = std::chrono::steady_clock::now() + longest;
          while (!stop_ && std::chrono::steady_clock::now() < until) {
            // Relies on the order of the table: its first two entries are the wrong type and the
            // wrong version.
            for (const auto& [why, datagram] : std::span(not_answers).first(2)) peer.send_to(datagram, client);
            impostor.send_to(bytes{0x01, 0x44, 0x02, 0x81, 0x00, 0x00, 0x01, 0x07, 0x00, 0xEC, 0x00, 0x00}, client);
            // Half of the 400 ms that the client waits in each attempt, so junk arrives during
            // every wait.
            std::this_thread::sleep_for(200ms);
          }
          ran_out_ = !stop_;
        }) {}
  ~junk_sender() { stop(); }

  // Whether it was still sending when stopped.
  bool stop() {
    stop_ = true;
    // After a first stop the thread is no longer joinable, so the destructor can call this again.
    // The join also makes it sound to read ran_out_, a plain bool written by the thread.
    if (thread_.joinable()) thread_.join();
    return !ran_out_;
  }

 private:
  std::atomic<bool> stop_ = false;
  bool ran_out_ = false;
  // Declared last because members are initialised in order of declaration: the thread starts at
  // once and uses the two flags above.
  std::thread thread_;
};

TEST_F(client_transaction, datagrams_that_do_not_answer_do_not_prolong_the_wait) {
  constexpr unsigned attempts = 2;
  transaction t(modem, attempts, 400ms, transaction::wide_code{code::read_decision_records});
  t.add_command(code::status_text);
  // Started before send, so junk can be queued already when the request goes out.
  junk_sender junk(peer, {modem, t.local_endpoint().port});
  const auto began = std::chrono::steady_clock::now();
  EXPECT_THROW(t.send(), kvnd::multicommand::timeout);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_TRUE(junk.stop()) << "the wait lasted as long as the junk: "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // The junk must not shorten the wait either: two attempts of 400 ms take at least 800 ms.
  EXPECT_GE(took, attempts * 400ms);
  unsigned requests = 0;
  // The peer's requests were left in its queue during the send, so they can be counted now without
  // waiting.
  while (peer.wait_readable(0)) {
    receive(peer);
    ++requests;
  }
  EXPECT_EQ(requests, attempts);
}

TEST_F(client_transaction, reply_shorter_than_announced_underflows) {
  transaction t(modem, 1, 2000ms, code::modem_read_status);
  auto sending = std::async(std::launch::async, [&] { t.send(); });
  const received request = receive(peer);
  // The result claims 5 bytes and 1 follows. The header does match the request, so this is not
  // dropped like the datagrams above but ends send with an underflow.
  peer.send_to(bytes{0x00, 0x44, 0x01, 0x00, 0x05, 0x01}, request.from);
  EXPECT_THROW(sending.get(), io::underflow);
}

}  // namespace
