// The line devices' TCP channel against a scripted peer on loopback: reply
// framing, the receive buffer, failures, and what a persistent channel does
// after them.

#include "daemon/acu/channels/socket_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/net/socket.h"
#include "daemon/acu/errors.h"
#include "tests/support/failure_of.h"
#include "tests/unit/daemon/acu/probe_device.h"

namespace {

using tarv::testing::failure_of;
using namespace kvnd::acu;
using tarv::testing::probe_device;
using testing::ElementsAre;

// Serves connections one after another, each with the script.
class scripted_peer {
 public:
  using script = std::function<void(net::tcp_socket&)>;

  explicit scripted_peer(script run) : run_(std::move(run)) {
    listener_.open();
    listener_.bind({net::ipv4::loopback(), 0});
    listener_.listen(4);
    thread_ = std::thread([this] { serve(); });
  }
  ~scripted_peer() {
    ::shutdown(listener_.fd(), SHUT_RDWR);
    thread_.join();
  }

  std::string tcp_config(int timeout_ms = 300) const {
    return "tcp 127.0.0.1 " + std::to_string(listener_.local_endpoint().port) + " " + std::to_string(timeout_ms);
  }
  int connections() const { return connections_; }

  // Helpers for scripts.
  static std::string receive(net::tcp_socket& s) {
    std::uint8_t buffer[512];
    const std::size_t got = s.receive_some(buffer);
    return std::string(buffer, buffer + got);
  }
  static void send(net::tcp_socket& s, const std::string& text) {
    s.send_all({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  static void wait_for_close(net::tcp_socket& s) {
    while (!receive(s).empty()) {
    }
  }

 private:
  void serve() {
    for (;;) {
      net::tcp_socket connection;
      try {
        connection = listener_.accept();
      } catch (const std::exception&) {
        return;
      }
      ++connections_;
      try {
        run_(connection);
      } catch (const std::exception&) {
        // The driver went away mid-script.
      }
    }
  }

  script run_;
  net::tcp_socket listener_;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

struct probe {
  probe(const scripted_peer& peer, bool persistent) : owner(new probe_device(persistent)) {
    device().configure(peer.tcp_config());
    device().start();
  }
  probe_device& device() { return static_cast<probe_device&>(*owner); }
  device_ptr owner;
};

// Answers each command with the next of replies, then waits for the close.
scripted_peer::script replying(std::vector<std::string> replies) {
  return [replies](net::tcp_socket& s) {
    for (const std::string& reply : replies) {
      if (scripted_peer::receive(s).empty()) return;
      scripted_peer::send(s, reply);
    }
    scripted_peer::wait_for_close(s);
  };
}

TEST(socket_channel, a_long_reply_is_cut_and_what_follows_its_terminator_is_dropped_before_the_next_command) {
  scripted_peer peer(replying({std::string(300, 'a') + "\rstale\r", "two\r"}));
  probe p(peer, true);
  EXPECT_EQ(p.device().ask("one"), std::string(255, 'a'));
  EXPECT_EQ(p.device().ask("two"), "two\r");
}

TEST(socket_channel, a_reply_ends_at_its_first_nul_byte) {
  scripted_peer peer(replying({std::string("ab\0cd\r", 6)}));
  probe p(peer, true);
  EXPECT_EQ(p.device().ask("x"), "ab");
}

TEST(socket_channel, a_reply_split_over_several_segments_is_put_together) {
  scripted_peer peer([](net::tcp_socket& s) {
    scripted_peer::receive(s);
    scripted_peer::send(s, "hel");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    scripted_peer::send(s, "lo>");
    scripted_peer::wait_for_close(s);
  });
  probe p(peer, true);
  EXPECT_EQ(p.device().ask("x", '>'), "hello>");
}

TEST(socket_channel, a_kilobyte_without_terminator_overflows) {
  scripted_peer peer(replying({std::string(1100, 'x')}));
  probe p(peer, true);
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "overflow");
}

TEST(socket_channel, silence_is_a_timeout_and_keeps_a_persistent_connection) {
  scripted_peer peer([](net::tcp_socket& s) { scripted_peer::wait_for_close(s); });
  probe p(peer, true);
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "A timeout occured while communicating to the ACU!");
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "A timeout occured while communicating to the ACU!");
  EXPECT_EQ(peer.connections(), 1);
}

TEST(socket_channel, a_closed_connection_is_made_again_on_a_persistent_channel) {
  std::atomic<int> served = 0;
  scripted_peer peer([&](net::tcp_socket& s) {
    if (served++ == 0) {
      scripted_peer::receive(s);
      return;  // closes without a reply
    }
    replying({"back\r"})(s);
  });
  probe p(peer, true);
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "The connection was terminated");
  EXPECT_EQ(p.device().ask("x"), "back\r");
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_THAT(p.device().hooks, ElementsAre("connect")) << "the reconnection does not greet again";
}

TEST(socket_channel, a_channel_that_is_not_persistent_connects_for_each_exchange) {
  scripted_peer peer(replying({"one\r"}));
  probe p(peer, false);
  EXPECT_EQ(peer.connections(), 0) << "start does not connect";
  EXPECT_EQ(p.device().ask("x"), "one\r");
  EXPECT_EQ(p.device().ask("x"), "one\r");
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_THAT(p.device().hooks, ElementsAre("connect", "disconnect", "connect", "disconnect"));
}

TEST(socket_channel, a_failing_greeting_closes_the_connection_and_fails_the_exchange) {
  scripted_peer peer(replying({"one\r"}));
  probe p(peer, false);
  p.device().refuse_greeting = true;
  EXPECT_EQ(failure_of([&] { p.device().ask("x"); }), "greeting refused");
  p.device().refuse_greeting = false;
  EXPECT_EQ(p.device().ask("x"), "one\r");
  EXPECT_THAT(p.device().hooks, ElementsAre("connect", "connect", "disconnect"));
}

TEST(socket_channel, stopping_a_persistent_device_tells_it_before_disconnecting) {
  scripted_peer peer(replying({}));
  probe p(peer, true);
  p.device().stop();
  EXPECT_THAT(p.device().hooks, ElementsAre("connect", "disconnect"));
}

// The operator's corrected configuration is the one that runs, also after
// the previous one was refused at the start.
TEST(socket_channel, a_configuration_that_mends_a_refused_one_starts_the_channel) {
  scripted_peer peer(replying({"one\r"}));
  device_ptr owner(new probe_device(true));
  auto& device = static_cast<probe_device&>(*owner);
  device.configure("tcp 127.0.0 9");
  EXPECT_EQ(failure_of([&] { device.start(); }), "Invalid IP Address");
  device.configure(peer.tcp_config());
  EXPECT_EQ(device.ask("x"), "one\r");
  EXPECT_EQ(peer.connections(), 1);
}

}  // namespace
