// The exact texts of the shared error types: they travel to operators.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "common/expected_value.h"
#include "common/io/error.h"
#include "common/net/socket.h"
#include "common/not_found.h"
#include "common/posix/error.h"

namespace {

// Pins the wording of the shared errors, then the IPv4 text form and the UDP socket that raises
// some of those errors. The socket tests use real system sockets and bind to port 0, so the system
// picks a free port and no fixed number can clash with another process. A socket has to be opened
// before it is bound, given options or closed, and the tests check that breaking this order
// throws.
TEST(errors, message_texts) {
  EXPECT_STREQ(io::underflow().what(), "underflow");
  EXPECT_STREQ(io::overflow().what(), "overflow");
  // The expected text is built with strerror because the wording belongs to the platform; only the
  // number in brackets is fixed here.
  EXPECT_EQ(std::string(posix::error(2).what()), std::string(std::strerror(2)) + " (2)");
  EXPECT_EQ(posix::error(ENOENT).code(), ENOENT);
  EXPECT_STREQ(not_found("multicommand handler", std::uint16_t{99}).what(),
               "The multicommand handler identified by '99' was not found!");
  // An 8-bit integer is a character type to C++ streams, so plain streaming would put the control
  // character 7 between the quotes. The digit must appear instead.
  EXPECT_STREQ(not_found("multicommand handler", std::uint8_t{7}).what(),
               "The multicommand handler identified by '7' was not found!");
  EXPECT_STREQ(not_found("service area", std::string("Atlantic")).what(),
               "The service area identified by 'Atlantic' was not found!");
  // Here the char is meant as a character, so it stays a letter and is not turned into its number.
  EXPECT_STREQ(expected_value<char>('D', 'A').what(), "Expected D but found A instead.");
  EXPECT_STREQ(net::socket::not_open().what(), "socket not open");
  EXPECT_STREQ(net::socket::already_open().what(), "socket already open");
}

TEST(addresses, ipv4_text_forms) {
  EXPECT_EQ(net::ipv4(192, 168, 0, 1).to_string(), "192.168.0.1");
  EXPECT_EQ(net::ipv4::parse("10.0.255.1"), net::ipv4(10, 0, 255, 1));
  // One fault each: no text, too few or too many parts, a part above 255, a letter, an empty part,
  // and a space before or after. Spaces are refused, not trimmed.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.x", " 1.2.3.4", "1..2.3", "1.2.3.4 "}) {
    EXPECT_FALSE(net::ipv4::parse(bad).has_value()) << bad;
  }
}

TEST(sockets, closed_and_double_open_raise_their_errors) {
  net::udp_socket socket;
  EXPECT_THROW(socket.fd(), net::socket::not_open);
  EXPECT_THROW(socket.close(), net::socket::not_open);
  EXPECT_THROW(socket.set_broadcast(true), net::socket::not_open);
  socket.open();
  // The refused second open leaves the first one in place: the close that follows would throw
  // not_open otherwise.
  EXPECT_THROW(socket.open(), net::socket::already_open);
  socket.close();
  EXPECT_FALSE(socket.is_open());
}

TEST(sockets, system_failures_carry_the_error_number) {
  net::udp_socket first;
  first.open();
  first.bind({net::ipv4::loopback(), 0});
  net::udp_socket second;
  second.open();
  // Written out instead of EXPECT_THROW because the error number has to be examined, not just the
  // type.
  try {
    second.bind(first.local_endpoint());
    FAIL() << "binding a taken port succeeded";
  } catch (const posix::error& e) {
    EXPECT_EQ(e.code(), EADDRINUSE);
  }
}

TEST(sockets, udp_exchange_with_options) {
  net::udp_socket receiver;
  receiver.open();
  receiver.bind({net::ipv4::loopback(), 0});
  net::udp_socket sender;
  sender.open();
  sender.set_type_of_service(0xC0);
  sender.set_broadcast(true);
  sender.set_non_blocking(true);
  const std::uint8_t datagram[] = {1, 2, 3};
  sender.send_to(datagram, receiver.local_endpoint());
  // Waits up to two seconds and stops the test if nothing arrives, so that receive_from is not
  // called with no datagram to read.
  ASSERT_TRUE(receiver.wait_readable(2000));
  std::uint8_t buffer[8];
  net::endpoint from;
  ASSERT_EQ(receiver.receive_from(buffer, from), 3u);
  // The sender was never bound, so the system gave it a port at the first send. Only the port is
  // taken from its local endpoint; the address seen by the receiver is loopback.
  EXPECT_EQ(from, (net::endpoint{net::ipv4::loopback(), sender.local_endpoint().port}));
  EXPECT_FALSE(receiver.wait_readable(0));
}

TEST(sockets, multicast_membership_join_and_leave) {
  net::udp_socket socket;
  socket.open();
  socket.bind({net::ipv4::any(), 0});
  const net::ipv4 group(239, 255, 0, 1);
  socket.join_group(group, net::ipv4::any());
  EXPECT_THROW(socket.join_group(group, net::ipv4::any()), posix::error);  // already a member
  socket.leave_group(group, net::ipv4::any());
  // The second leave fails because the first one really ended the membership.
  EXPECT_THROW(socket.leave_group(group, net::ipv4::any()), posix::error);
}

}  // namespace
