// The command endpoint on its real sockets, inside a private network
// namespace where the unit is 10.77.0.1 and clients talk from 10.77.0.2.
// Each request frame is compared with the exact reply bytes, or with the
// absence of a reply.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "daemon/mcmd/endpoint.h"
#include "daemon/mcmd/handler_impl.h"
#include "tests/support/bytes.h"
#include "tests/support/main_loop.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace mc = kvnd::multicommand;

// Sends raw datagrams to an endpoint running in a main loop and compares the replies byte for
// byte. A set of small handlers echoes, fails, overflows, stays silent, delays or defers, and the
// table of frames drives most of them through each frame version and type. Endpoint and handlers
// belong to the main loop, so tests reach them through loop.call, while the client socket is used
// from the test's thread. Silence is proved by a marker request whose reply must come next. The
// last test checks the addressing rule alone, without sockets.
const net::ipv4 unit_address(10, 77, 0, 1);
const net::ipv4 client_address(10, 77, 0, 2);
const net::ipv4 group(239, 255, 0, 1);
const net::ethernet unit_mac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Handlers for the test codes.
class test_commands {
 public:
  // Atomic because handlers count in the main loop while tests read it from their own thread. It
  // counts runs, whether or not a reply is sent.
  std::atomic<int> echoes{0};

  void echo(mc::request& rq, mc::response& rs) {
    ++echoes;
    const auto rest = rq.payload.rest();
    rs.out.write_bytes(rest.data(), rest.size());
  }
  void fail(mc::request&, mc::response& rs) {
    rs.out.write<std::uint8_t>(0xEE);  // partial output is replaced by the error
    throw std::runtime_error("handler failed");
  }
  // 2000 bytes are more than a reply can hold, so the command ends with the error "overflow" in
  // place of its output.
  void flood(mc::request&, mc::response& rs) {
    for (int i = 0; i < 2000; ++i) rs.out.write<std::uint8_t>(0x55);
  }
  // One handler that declines silences the whole datagram: in the table, an echo before it in the
  // same frame gets no reply either.
  void quiet(mc::request&, mc::response& rs) { rs.reply_wanted = false; }
  void later(mc::request&, mc::response& rs) {
    // The handler returns at once and the endpoint holds the reply back, so other requests are
    // answered in the meantime.
    rs.delay = 150ms;
    rs.out.write<std::uint8_t>(0x1A);
  }
  // Registered under two codes, to show that a shared handler can tell which one it was reached
  // by.
  void code_of(mc::request& rq, mc::response& rs) { rs.out.write<std::uint16_t>(rq.code); }
  // Its result comes when the test gives it.
  void waits(mc::request&, mc::response& rs) { waiting.push_back(rs.defer()); }

  // A result dropped from here without being given means that its request is never answered.
  std::vector<mc::deferred_result> waiting;  // main thread

 private:
  // Declared last, so the counter and the list exist before a handler can use them and outlive the
  // registration. Codes above 255 need two bytes and so a frame of version 1 or 2.
  mc::handler_impl<test_commands> handlers_{*this,
                                            {{0x05, &test_commands::echo},
                                             {0x8001, &test_commands::echo},
                                             {0x06, &test_commands::fail},
                                             {0x07, &test_commands::flood},
                                             {0x09, &test_commands::quiet},
                                             {0x0A, &test_commands::later},
                                             {0x0B, &test_commands::code_of},
                                             {0x0C, &test_commands::waits},
                                             {0x8005, &test_commands::code_of}}};
};

class client_socket {
 public:
  explicit client_socket(net::endpoint at = {client_address, 0}) {
    socket.open();
    // Must come before bind: it lets a second socket take the same port, as the broadcast test
    // needs.
    socket.set_reuse_address(true);
    socket.bind(at);
    // Kept in a function of its own because ASSERT macros return without a value, which a
    // constructor does not allow.
    send_multicast_from_client_side();
  }
  // Multicast leaves on the client's own side of the link, as from another host.
  void send_multicast_from_client_side() {
    // The address value is in host byte order, but the socket option wants network order.
    in_addr interface_address{htonl(client_address.value())};
    ASSERT_EQ(::setsockopt(socket.fd(), IPPROTO_IP, IP_MULTICAST_IF, &interface_address, sizeof interface_address), 0);
  }
  void send(const bytes& datagram, net::endpoint to = {unit_address, mc::command_port}) {
    socket.send_to(datagram, to);
  }
  // No value means that nothing came in time; an empty datagram would come back as an empty value
  // instead.
  std::optional<bytes> receive(int timeout_ms = 3000) {
    if (!socket.wait_readable(timeout_ms)) return std::nullopt;
    bytes datagram(2048);
    net::endpoint from;
    datagram.resize(socket.receive_from(datagram, from));
    return datagram;
  }
  net::udp_socket socket;
};

class endpoint_test : public testing::Test {
 protected:
  endpoint_test() {
    loop.call([&] {
      // Everything that identifies the unit is set before opening, since the group is joined while
      // the sockets open.
      unit.set_address(unit_address, net::ipv4(255, 255, 255, 0));
      unit.set_ethernet(unit_mac);
      // Lets a frame address the unit as 00 00 12 34, which one entry of the table does.
      unit.set_network_id(0x1234);
      unit.set_multicast_group(group);
      unit.open();
    });
  }
  ~endpoint_test() override {
    // Closed in the main loop, where it was opened, before any member is destroyed.
    loop.call([&] { unit.close(); });
  }

  // No reply to the request: the next datagram is the reply to a marker
  // request sent after it, on the same path.
  void expect_no_reply(const bytes& request, net::endpoint to = {unit_address, mc::command_port}) {
    client.send(request, to);
    // An echo of the byte 5A. This proves silence only for replies sent at once: a delayed one
    // would arrive after the marker, so tests of delays listen on for a while. The marker also
    // adds one to the echo count.
    client.send(hex("00 43 01 05 00 01 5A"), to);
    const auto reply = client.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(to_hex(*reply), "00 44 01 00 01 5A") << "a reply came for " << to_hex(request);
  }

  // Declared first, so the loop is still there when the endpoint and the handlers are destroyed.
  main_loop loop;
  test_commands commands;
  mc::endpoint unit;
  client_socket client;
};

struct frame_case {
  const char* name;
  bytes request;
  std::optional<bytes> reply;  // nullopt: no reply at all
};

// 99 is the code 63 of the frames. The text has 57 bytes and the error byte 80 stands before it,
// which gives the length 00 3A, or 58, in the replies.
const bytes unsupported_99 = text("This device does not support requested multi-command (99)");
const bytes client_mac = hex("0A 0B 0C 0D 0E 0F");
const bytes unit_mac_bytes = hex("02 00 00 00 00 01");

// A frame is version, type, in version 2 a two-byte identifier, then a command count and the
// commands. Each command has its code, a two-byte length and a payload; the code takes one byte in
// version 0 and two from version 1 on. Replies to 43, 40 and 4E have the next higher type, while
// 4D, 4C and 50 are never answered. Version 0 replies leave out the codes, so results are matched
// by position: 00 43 01 05 00 01 AA gives 00 44 01 00 01 AA.
const frame_case frame_cases[] = {
    {"v0_single", hex("00 43 01 05 00 01 AA"), hex("00 44 01 00 01 AA")},
    {"v1_single_echoes_two_byte_code", hex("01 43 01 00 05 00 01 AA"), hex("01 44 01 00 05 00 01 AA")},
    {"v2_echoes_transaction_identifier", hex("02 43 BE EF 01 00 05 00 01 AA"), hex("02 44 BE EF 01 00 05 00 01 AA")},
    {"v1_code_above_255", hex("01 43 01 80 01 00 01 77"), hex("01 44 01 80 01 00 01 77")},
    {"handler_sees_the_code_it_was_reached_by", hex("01 43 02 00 0B 00 00 80 05 00 00"),
     hex("01 44 02 00 0B 00 02 00 0B 80 05 00 02 80 05")},
    {"unread_payload_bytes_are_ignored", hex("00 43 02 0B 00 03 01 02 03 05 00 01 AA"),
     hex("00 44 02 00 02 00 0B 00 01 AA")},
    {"several_commands_in_order", hex("00 43 02 05 00 01 01 05 00 02 02 03"), hex("00 44 02 00 01 01 00 02 02 03")},
    {"unknown_code", hex("00 43 01 63 00 00"), hex("00 44 01 00 3A 80") + unsupported_99},
    {"unknown_code_between_known_ones", hex("01 43 03 00 05 00 01 01 00 63 00 00 00 05 00 01 02"),
     hex("01 44 03 00 05 00 01 01 00 63 00 3A 80") + unsupported_99 + hex("00 05 00 01 02")},
    {"handler_failure", hex("00 43 01 06 00 00"), hex("00 44 01 00 0F 81") + text("handler failed")},
    {"reply_overflow", hex("00 43 01 07 00 00"), hex("00 44 01 00 09 81") + text("overflow")},
    {"single_silent", hex("00 4D 01 05 00 01 AA"), std::nullopt},
    {"handler_declines_reply", hex("00 43 02 05 00 01 AA 09 00 00"), std::nullopt},
    {"multi_second_entry_addressed",
     hex("00 40 02  01 0A 4D 00 09  00 05  01 05 00 01 AA  01 0A 4D 00 01  00 05  01 05 00 01 BB"),
     hex("00 41 02  00  01 00 01 BB")},
    {"multi_any_matching_target_addresses",
     hex("02 40 00 07 01  03 0A 4D 00 09 0A 4D 00 FF C0 A8 00 01  00 06  01 00 05 00 01 CC"),
     hex("02 41 00 07 01  01 00 05 00 01 CC")},
    {"multi_network_identifier_and_limited_broadcast",
     hex("00 40 02  01 00 00 12 34  00 05  01 05 00 01 01  01 FF FF FF FF  00 05  01 05 00 01 02"),
     hex("00 41 02  01 00 01 01  01 00 01 02")},
    {"multi_no_entry_addressed", hex("00 40 01  01 0A 4D 00 09  00 05  01 05 00 01 AA"), std::nullopt},
    {"multi_silent", hex("00 4C 01  01 0A 4D 00 01  00 05  01 05 00 01 AA"), std::nullopt},
    {"multi_empty_entry_list", hex("00 40 00"), std::nullopt},
    {"addressed_ethernet_broadcast", hex("00 4E 01 FF FF FF FF FF FF") + client_mac + hex("01 05 00 01 AA"),
     hex("00 4F 01") + client_mac + unit_mac_bytes + hex("01 00 01 AA")},
    {"addressed_own_ethernet", hex("01 4E 01") + unit_mac_bytes + client_mac + hex("01 00 05 00 00"),
     hex("01 4F 01") + client_mac + unit_mac_bytes + hex("01 00 05 00 00")},
    {"addressed_other_ethernet", hex("00 4E 01 02 00 00 00 00 02") + client_mac + hex("01 05 00 01 AA"), std::nullopt},
    {"addressed_ipv4_own", hex("00 4E 02 0A 4D 00 01 0A 4D 00 02 01 05 00 01 AA"),
     hex("00 4F 02 0A 4D 00 02 0A 4D 00 01 01 00 01 AA")},
    {"addressed_ipv4_subnet_broadcast", hex("00 4E 02 0A 4D 00 FF 0A 4D 00 02 01 05 00 00"),
     hex("00 4F 02 0A 4D 00 02 0A 4D 00 01 01 00 00")},
    {"addressed_ipv4_other", hex("00 4E 02 0A 4D 00 09 0A 4D 00 02 01 05 00 01 AA"), std::nullopt},
    {"addressed_unknown_kind", hex("00 4E 03 0A 4D 00 01 0A 4D 00 02 01 05 00 01 AA"), std::nullopt},
    {"addressed_silent", hex("00 50 01 FF FF FF FF FF FF") + client_mac + hex("01 05 00 01 AA"), std::nullopt},
    {"version_3", hex("03 43 01 05 00 01 AA"), std::nullopt},
    {"reply_type_as_request", hex("00 44 01 05 00 01 AA"), std::nullopt},
    {"empty_datagram", bytes{}, std::nullopt},
    {"header_cut_short", hex("02 43 BE"), std::nullopt},
    {"payload_shorter_than_its_length", hex("00 43 01 05 00 05 AA"), std::nullopt},
    {"command_list_shorter_than_its_count", hex("00 43 02 05 00 01 AA"), std::nullopt},
    {"address_block_cut_short", hex("00 4E 01 FF FF FF"), std::nullopt},
    {"multi_body_shorter_than_its_length", hex("00 40 01  01 0A 4D 00 01  00 09  01 05 00 01 AA"), std::nullopt},
};

// All cases share one endpoint and one socket, so each has to take its own reply. In a type 40
// frame every entry has a target count, four-byte targets, a body length and a command list. The
// reply has only the entries that address the unit, hence 01 00 01 BB when just the second of two
// does.
TEST_F(endpoint_test, request_frames_get_their_exact_replies) {
  for (const frame_case& c : frame_cases) {
    SCOPED_TRACE(c.name);
    if (!c.reply) {
      expect_no_reply(c.request);
      continue;
    }
    client.send(c.request);
    const auto reply = client.receive();
    // Ends the whole test on a missing reply, because a late one would be taken for the answer to
    // the next case.
    ASSERT_TRUE(reply.has_value()) << "no reply";
    EXPECT_EQ(to_hex(*reply), to_hex(*c.reply));
  }
}

TEST_F(endpoint_test, silent_frames_still_run_their_commands) {
  const int before = commands.echoes;
  expect_no_reply(hex("00 4D 02 05 00 00 05 00 00"));
  expect_no_reply(hex("00 4C 01  01 0A 4D 00 01  00 05  01 05 00 01 AA"));
  // Two echoes from the first frame, one from the second, and one for the marker sent after each:
  // 5.
  EXPECT_EQ(commands.echoes - before, 2 + 1 + 2) << "the markers count too";
}

TEST_F(endpoint_test, delayed_reply_is_sent_after_its_delay) {
  // Taken before sending, so the measured time cannot be shorter than the delay itself.
  const auto sent = std::chrono::steady_clock::now();
  client.send(hex("00 43 01 0A 00 00"));
  const auto reply = client.receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 150ms);
  EXPECT_EQ(to_hex(*reply), "00 44 01 00 01 1A");
}

TEST_F(endpoint_test, delayed_reply_pending_at_close_is_dropped) {
  client.send(hex("00 43 01 0A 00 00"));
  client.send(hex("00 43 01 05 00 00"));
  ASSERT_TRUE(client.receive().has_value());  // the echo: the delayed request has been handled
  // Reopened at once, so that a reply kept over the close would have an open socket to leave by.
  loop.call([&] {
    unit.close();
    unit.open();
  });
  // An empty datagram is never answered, so this only shows that the reopened endpoint works and
  // that nothing else came first.
  expect_no_reply(bytes{});
  // 300 ms is twice the handler's delay, long enough for a surviving reply to appear.
  EXPECT_FALSE(client.receive(300).has_value()) << "the delayed reply outlived the close";
}

TEST_F(endpoint_test, a_reply_waits_for_the_results_its_handlers_give_later) {
  // The other commands of the datagram have run; each result given later
  // goes in its own command's place, whatever the order they come in.
  client.send(hex("00 43 04 05 00 01 AA 0C 00 00 05 00 01 BB 0C 00 00"));
  // The datagram is handled in the main loop at some later moment, so the list is polled there
  // until both results are waiting.
  ASSERT_TRUE(eventually([&] { return loop.call([&] { return commands.waiting.size(); }) == 2; }));
  // The second echo stands behind a waiting command, so a deferred result does not hold up the
  // commands after it.
  EXPECT_EQ(commands.echoes, 2);
  EXPECT_FALSE(client.receive(100).has_value()) << "answered before its results";
  // Index 1 is the fourth command, answered before the second to show that the reply keeps the
  // order of the request.
  loop.call([&] { commands.waiting[1].fail("no answer"); });
  EXPECT_FALSE(client.receive(100).has_value()) << "answered before all its results";
  loop.call([&] { commands.waiting[0].complete(hex("42 43")); });
  const auto reply = client.receive();
  ASSERT_TRUE(reply.has_value());
  // The completed bytes go in as given, with no status added. The failure becomes 81 and its text,
  // 1 + 9 bytes, so its length is 00 0A.
  EXPECT_EQ(to_hex(*reply), to_hex(hex("00 44 04 00 01 AA 00 02 42 43 00 01 BB 00 0A 81") + text("no answer")));
  loop.call([&] { commands.waiting.clear(); });
}

TEST_F(endpoint_test, a_reply_whose_later_result_never_comes_is_not_sent) {
  client.send(hex("01 43 01 00 0C 00 00"));
  ASSERT_TRUE(eventually([&] { return loop.call([&] { return commands.waiting.size(); }) == 1; }));
  // Destroying the last handle without a result gives the request up.
  loop.call([&] { commands.waiting.clear(); });
  expect_no_reply(bytes{});
  // Nor one whose endpoint was closed before the result came.
  client.send(hex("01 43 01 00 0C 00 00"));
  ASSERT_TRUE(eventually([&] { return loop.call([&] { return commands.waiting.size(); }) == 1; }));
  // Close, open and completion happen in one call, so the endpoint is open when the old result
  // arrives and only its tie to the earlier opening can stop the reply.
  loop.call([&] {
    unit.close();
    unit.open();
    commands.waiting[0].complete(hex("00"));
    commands.waiting.clear();
  });
  expect_no_reply(bytes{});
  // Listens on after the marker, in case the old result was sent late.
  EXPECT_FALSE(client.receive(300).has_value());
}

TEST_F(endpoint_test, addressed_request_on_the_multicast_socket_is_answered_by_broadcast) {
  // Both sockets share the client's port: one receives only broadcasts.
  const std::uint16_t port = client.socket.local_endpoint().port;
  // Bound to the broadcast address, it gets only datagrams sent to that address, although the port
  // is the client's.
  client_socket broadcasts({net::ipv4::broadcast(), port});
  const net::endpoint multicast{group, mc::multicast_port};

  // The plain request goes first: had its reply been broadcast, it would be first in the other
  // socket's queue and fail the last check.
  client.send(hex("00 43 01 05 00 01 01"), multicast);
  const auto unicast_reply = client.receive();
  ASSERT_TRUE(unicast_reply.has_value());
  EXPECT_EQ(to_hex(*unicast_reply), "00 44 01 00 01 01");

  // The same socket gets an addressed frame now, and only this kind is answered by broadcast.
  client.send(hex("00 4E 01 FF FF FF FF FF FF") + client_mac + hex("01 05 00 01 02"), multicast);
  const auto broadcast_reply = broadcasts.receive();
  ASSERT_TRUE(broadcast_reply.has_value());
  EXPECT_EQ(to_hex(*broadcast_reply), to_hex(hex("00 4F 01") + client_mac + unit_mac_bytes + hex("01 00 01 02")))
      << "the unicast reply must not have reached the broadcast socket";
}

TEST_F(endpoint_test, multicast_socket_answers_only_after_joining_the_group) {
  const net::endpoint multicast{group, mc::multicast_port};
  // The zero address stands for no group, so the endpoint leaves the one it joined on opening.
  loop.call([&] { unit.set_multicast_group(net::ipv4::any()); });
  client.send(hex("00 43 01 05 00 01 01"), multicast);
  // Goes to the command port after the multicast one. As its payload is 02, a first reply with 01
  // would betray an answer to the multicast.
  client.send(hex("00 43 01 05 00 01 02"));
  auto reply = client.receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(to_hex(*reply), "00 44 01 00 01 02") << "answered without membership";

  // Takes effect on the open sockets, without closing them first.
  loop.call([&] { unit.set_multicast_group(group); });
  client.send(hex("00 43 01 05 00 01 03"), multicast);
  reply = client.receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(to_hex(*reply), "00 44 01 00 01 03");
}

// A group the unit cannot be in is refused and the one it has stays: else
// the next opening of the sockets would fail on it.
TEST_F(endpoint_test, a_group_that_cannot_be_taken_leaves_the_one_it_has) {
  const net::endpoint multicast{group, mc::multicast_port};
  // Gives the error text as a value, or "taken" when the group was accepted. It depends on
  // loop.call passing an exception from the main loop on to the calling thread.
  const auto failure = [&](net::ipv4 other) -> std::string {
    try {
      loop.call([&] { unit.set_multicast_group(other); });
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "taken";
  };
  // Refused by its value alone, before any join could fail on it.
  EXPECT_EQ(failure(net::ipv4(10, 0, 0, 1)), "invalid multicast group 10.0.0.1: not a multicast address");
  EXPECT_EQ(loop.call([&] { return unit.multicast_group(); }), group);
  client.send(hex("00 43 01 05 00 01 01"), multicast);
  auto reply = client.receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(to_hex(*reply), "00 44 01 00 01 01") << "still in its group";

  // Joined on an address that no interface has.
  loop.call([&] { unit.set_address(net::ipv4(10, 77, 9, 9), net::ipv4(255, 255, 255, 0)); });
  // A proper group this time, but the system finds no interface with the unit's address and the
  // join fails with error 19. The group reported afterwards must still be the old one.
  EXPECT_EQ(failure(net::ipv4(239, 255, 0, 2)), "No such device (19)");
  EXPECT_EQ(loop.call([&] { return unit.multicast_group(); }), group);
  // The right address has to be back before opening, or joining the kept group would fail in the
  // same way.
  loop.call([&] {
    unit.close();
    unit.set_address(unit_address, net::ipv4(255, 255, 255, 0));
    unit.open();
  });
  client.send(hex("00 43 01 05 00 01 02"), multicast);
  reply = client.receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(to_hex(*reply), "00 44 01 00 01 02") << "joined again on opening";
}

TEST_F(endpoint_test, open_and_close_twice_fail) {
  // The failed second open must leave the sockets as they are, since the close in the next step
  // has to succeed.
  EXPECT_THROW(loop.call([&] { unit.open(); }), net::socket::already_open);
  loop.call([&] { unit.close(); });
  EXPECT_THROW(loop.call([&] { unit.close(); }), net::socket::not_open);
  // After a refused close the endpoint can still be opened, and the echo shows that it answers.
  loop.call([&] { unit.open(); });
  client.send(hex("00 43 01 05 00 01 01"));
  ASSERT_TRUE(client.receive().has_value());
}

TEST(addressing, ipv4_rule) {
  mc::identity own;
  own.address = net::ipv4(10, 0, 0, 5);
  own.mask = net::ipv4(255, 255, 255, 0);
  own.network_id = 0x0102;
  EXPECT_TRUE(mc::addresses_unit(net::ipv4(10, 0, 0, 5).value(), own));
  EXPECT_TRUE(mc::addresses_unit(net::ipv4(10, 0, 0, 255).value(), own));
  EXPECT_TRUE(mc::addresses_unit(0xFFFFFFFF, own));
  EXPECT_TRUE(mc::addresses_unit(0x0102, own));
  EXPECT_FALSE(mc::addresses_unit(net::ipv4(10, 0, 0, 6).value(), own));
  EXPECT_FALSE(mc::addresses_unit(0, own));

  mc::identity unconfigured;  // no address, no mask, no network
  // Zero equals both the unset address and the unset identifier here, so a bare comparison would
  // accept it.
  EXPECT_FALSE(mc::addresses_unit(0, unconfigured)) << "a zero identifier or address matches nothing";
  // The limited broadcast needs no configuration, so a unit without an address can still be
  // reached.
  EXPECT_TRUE(mc::addresses_unit(0xFFFFFFFF, unconfigured));
}

}  // namespace
