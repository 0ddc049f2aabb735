// The unit's command port while its modem says nothing: the engine waits for
// the modem (two attempts of two seconds per request) without holding up the
// main thread, so commands are answered in the meantime, and the modem's
// silence shows in the statistics as it happens. The modem is a socket on
// the test's end of the link that hears every request and answers none.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "common/io/input_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/transaction.h"
#include "common/net/socket.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using clock_type = std::chrono::steady_clock;

class silent_modem {
 public:
  silent_modem() {
    socket_.open();
    socket_.bind({net::ipv4::any(), kvnd::multicommand::command_port});
  }
  // Requests heard since the last call, waiting up to wait for the first.
  std::size_t requests(std::chrono::milliseconds wait = 0ms) {
    std::size_t heard = 0;
    int timeout = static_cast<int>(wait.count());
    while (socket_.wait_readable(timeout)) {
      std::uint8_t datagram[1544];
      net::endpoint from;
      socket_.receive_from(datagram, from);
      ++heard;
      timeout = 0;
    }
    return heard;
  }

 private:
  net::udp_socket socket_;
};

struct modem_statistics {
  std::uint32_t polls;
  std::uint32_t errors;
};

modem_statistics statistics(const bytes& result) {
  io::packet::input_stream in(result.data(), result.size());
  in.expect<unsigned char>(0);
  modem_statistics s{};
  s.polls = in.read<std::uint32_t>();
  s.errors = in.read<std::uint32_t>();
  return s;
}

TEST(silent_modem, commands_are_answered_while_the_engine_waits_for_the_modem) {
  silent_modem modem;
  unit_options options;
  options.defaults = {"REMOTE-MODEM-ADDRESS=" + unit::next_peer_address().to_string(), "REMOTE-MODEM-TYPE=MDX50",
                      "TICK-DELAY=100", "MCMD-RETRY-COUNT=2", "MCMD-RETRY-DELAY=2000"};
  unit u(options);
  ASSERT_GT(modem.requests(10s), 0u) << "the engine never asked the modem";

  // For longer than one request's four seconds of waiting, each command is
  // answered well within a single attempt's wait for the modem.
  constexpr auto deadline = 1500ms;
  const auto until = clock_type::now() + 5s;
  clock_type::duration slowest{};
  std::size_t answered = 0;
  bytes last;
  while (clock_type::now() < until) {
    const auto sent = clock_type::now();
    try {
      last = u.call(code::modem_poll_statistics, {}, deadline);  // the modem's poll statistics
    } catch (const kvnd::multicommand::timeout&) {
      FAIL() << "no answer within " << deadline.count() << " ms after " << answered << " answers";
    }
    slowest = std::max(slowest, clock_type::now() - sent);
    ++answered;
  }
  EXPECT_GT(answered, 10u);
  EXPECT_LT(slowest, deadline);
  // Meanwhile the engine went on asking: its first poll failed after both
  // attempts, and the next one began.
  EXPECT_GT(modem.requests(), 0u);
  const modem_statistics seen = statistics(last);
  EXPECT_GE(seen.polls, 2u);
  EXPECT_GE(seen.errors, 1u);
}

}  // namespace
