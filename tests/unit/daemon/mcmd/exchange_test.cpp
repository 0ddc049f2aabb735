// The client transaction awaited on the daemon's watcher and timers, against
// a real UDP peer on the command port (10.77.0.2 in the private namespace):
// the reply resumes the waiting task with its results while the main queue
// goes on serving other work; silence ends it with the time-out after its
// attempts; datagrams that do not answer do not prolong an attempt; an
// exchange dropped while it waits sends nothing more.

#include "daemon/mcmd/exchange.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "daemon/core/task.h"
#include "tests/support/bytes.h"
#include "tests/support/main_loop.h"
#include "tests/support/run_task.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace mc = kvnd::multicommand;

const net::ipv4 peer_address(10, 77, 0, 2);

struct received {
  bytes datagram;
  net::endpoint from;
};

class exchange_test : public testing::Test {
 protected:
  exchange_test() {
    peer.open();
    peer.bind({peer_address, mc::command_port});
  }
  std::optional<received> receive(int timeout_ms = 5000) {
    if (!peer.wait_readable(timeout_ms)) return std::nullopt;
    received r;
    r.datagram.resize(2048);
    r.datagram.resize(peer.receive_from(r.datagram, r.from));
    return r;
  }
  std::size_t requests_waiting() {
    std::size_t count = 0;
    while (receive(0)) ++count;
    return count;
  }

  main_loop loop;
  net::udp_socket peer;
};

kvnd::task<std::uint16_t> read_word(unsigned attempts, std::chrono::milliseconds wait) {
  mc::transaction t(peer_address, attempts, wait, code::modem_read_current_area);
  mc::exchange reply(t);
  co_await reply;
  co_return t.result().read<std::uint16_t>();
}

TEST_F(exchange_test, the_reply_resumes_the_task_while_the_queue_serves_other_work) {
  std::optional<std::uint16_t> value;
  kvnd::task<> reading = [](std::optional<std::uint16_t>& out) -> kvnd::task<> {
    out = co_await read_word(3, 2000ms);
  }(value);
  loop.call([&] { reading.start([](std::exception_ptr) {}); });
  const auto request = receive();
  ASSERT_TRUE(request);
  EXPECT_EQ(to_hex(request->datagram), "00 43 01 22 00 00");
  // The main queue runs other work while the exchange waits.
  EXPECT_FALSE(loop.call([&] { return value.has_value(); }));
  peer.send_to(hex("00 41 01 00 02 00 01"), request->from);  // not the reply: another type
  peer.send_to(hex("00 44 01 00 02 BE EF"), request->from);
  EXPECT_TRUE(eventually([&] { return loop.call([&] { return value.has_value(); }); }));
  EXPECT_EQ(loop.call([&] { return *value; }), 0xBEEF);
  loop.call([&] { reading = {}; });
}

TEST_F(exchange_test, silence_fails_with_the_time_out_after_every_attempt_waited_its_time) {
  const auto began = std::chrono::steady_clock::now();
  EXPECT_THAT([&] { run_task(loop, read_word(3, 200ms)); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("A timeout occured processing your request!")));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 600ms);
  EXPECT_EQ(requests_waiting(), 3u);
}

TEST_F(exchange_test, a_transaction_without_attempts_fails_at_once) {
  EXPECT_THROW(run_task(loop, read_word(0, 200ms)), mc::timeout);
  EXPECT_EQ(requests_waiting(), 0u);
}

TEST_F(exchange_test, datagrams_that_do_not_answer_do_not_prolong_an_attempt) {
  // Junk every 50 ms for as long as the exchange waits, at most 10 s.
  std::atomic<bool> ended = false;
  std::thread junk([&] {
    const auto request = receive();
    if (!request) return;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!ended && std::chrono::steady_clock::now() < until) {
      peer.send_to(hex("01 44 01 00 02 00 01"), request->from);  // another version
      std::this_thread::sleep_for(50ms);
    }
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_THROW(run_task(loop, read_word(1, 300ms)), mc::timeout);
  const auto took = std::chrono::steady_clock::now() - began;
  ended = true;
  junk.join();
  EXPECT_LT(took, 5s) << "the junk kept the exchange waiting";
}

TEST_F(exchange_test, an_exchange_dropped_while_it_waits_sends_nothing_more) {
  kvnd::task<> whole = [](kvnd::task<std::uint16_t> inner) -> kvnd::task<> {
    co_await std::move(inner);
  }(read_word(5, 100ms));
  loop.call([&] { whole.start([](std::exception_ptr) {}); });
  ASSERT_TRUE(receive());
  loop.call([&] { whole = {}; });
  // Its next attempt would have gone out 100 ms after the first.
  EXPECT_FALSE(receive(400)) << "an attempt after the exchange was dropped";
}

}  // namespace
