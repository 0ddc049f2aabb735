// TarvSetIp without its window: the datagrams it sends and reads, the list of
// units, hardware address texts, the adapters and the receiver's drop rules
// on real sockets in the test's private namespace (v0 10.77.0.1, v1
// 10.77.0.2).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/net/socket.h"
#include "setip/core/adapters.h"
#include "setip/core/broadcast.h"
#include "setip/core/datagrams.h"
#include "setip/core/receiver.h"
#include "setip/core/text.h"
#include "setip/core/unit_list.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"

namespace {

using namespace tarv::testing;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

// Follows the discovery protocol from bytes to sockets: the layouts sent, the replies read, the
// list they are gathered in, and then the receiver and the broadcast on real interfaces. One
// sample reply serves the parser, the drop rule and the live receiver alike, and the two hardware
// addresses stand for two different units. The socket tests all use the one discovery port and
// count on v0 and v1 having the addresses given above.
const net::ethernet unit_a{0x02, 0x00, 0x5E, 0x10, 0x00, 0x0A};
const net::ethernet unit_b{0x02, 0x00, 0x5E, 0x10, 0x00, 0x0B};

// Turns the sent datagrams into the type that to_hex and the other test helpers work with.
bytes as_bytes(const std::vector<std::uint8_t>& v) { return bytes(v.begin(), v.end()); }

// A reply as a unit sends it: 10.1.2.3, version "1.5.1".
const bytes good_reply = hex("02 00 00 00  02 00 5E 10 00 0A  0A 01 02 03  00 00 00 05") + text("1.5.1");

TEST(setip_datagrams, sent_layouts) {
  // The type is a 32-bit little-endian number, so type 1 has its 01 in front.
  EXPECT_EQ(to_hex(as_bytes(setip::query_datagram())), "01 00 00 00");
  const setip::address_settings settings{net::ipv4(10, 78, 1, 50), net::ipv4(255, 255, 255, 0),
                                         net::ipv4(10, 78, 1, 1)};
  EXPECT_EQ(to_hex(as_bytes(setip::set_address_datagram(unit_a, settings))),
            "03 00 00 00 02 00 5E 10 00 0A 0A 4E 01 32 FF FF FF 00 0A 4E 01 01");
  // A mask or gateway left out still takes its four bytes, as zeros, so the length stays 22.
  EXPECT_EQ(to_hex(as_bytes(setip::set_address_datagram(unit_a, {net::ipv4(10, 78, 1, 50), {}, {}}))),
            "03 00 00 00 02 00 5E 10 00 0A 0A 4E 01 32 00 00 00 00 00 00 00 00");
}

TEST(setip_datagrams, replies_are_read_and_anything_else_dropped) {
  // A reply has 18 fixed bytes: type 4, hardware address 6, IP address 4, and the version's length
  // 4. The length is big-endian, 00 00 00 05, although the type is little-endian. With the five
  // characters of the version this makes 23 bytes.
  const auto reply = setip::parse_reply(good_reply);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (setip::unit_reply{unit_a, net::ipv4(10, 1, 2, 3), "1.5.1"}));
  // The version ends where its length says, not where the datagram does.
  EXPECT_TRUE(setip::parse_reply(good_reply + hex("FF FF"))) << "bytes after the version are no harm";
  EXPECT_EQ(setip::parse_reply(hex("02 00 00 00  02 00 5E 10 00 0A  0A 01 02 03  00 00 00 00"))->version, "");

  // Every shorter length from 0 to 22 is refused. Cuts from 18 on leave the fixed part whole, but
  // hold fewer characters than the 5 announced.
  for (std::size_t cut = 0; cut < good_reply.size(); ++cut) {
    EXPECT_FALSE(setip::parse_reply(bytes(good_reply.begin(), good_reply.begin() + cut))) << "cut at " << cut;
  }
  bytes other = good_reply;
  // Types 1 and 3 are the program's own query and set datagrams, which must not be taken for
  // replies.
  for (const std::uint8_t type : {0x01, 0x03, 0x00}) {
    other[0] = type;
    EXPECT_FALSE(setip::parse_reply(other)) << "type " << int(type);
  }
  EXPECT_FALSE(setip::parse_reply(hex("00 00 00 02") + bytes(good_reply.begin() + 4, good_reply.end())))
      << "the type is little-endian";
  // The length reads as 0x1000, that is 4096, with only 5 bytes behind it; it has to be checked
  // against the datagram before the version is copied.
  EXPECT_FALSE(setip::parse_reply(hex("02 00 00 00  02 00 5E 10 00 0A  0A 01 02 03  00 00 10 00") + text("1.5.1")))
      << "a version longer than the datagram";
}

TEST(setip_receiver, drops_datagrams_of_its_own_addresses) {
  const std::set<net::ipv4> own{net::ipv4(10, 77, 0, 1)};
  // The same reply passes or is dropped by its sender's address alone. The last case comes from a
  // foreign address and is dropped because a query is no reply.
  EXPECT_TRUE(setip::accept_datagram(good_reply, {net::ipv4(10, 77, 0, 2), setip::discovery_port}, own));
  EXPECT_FALSE(setip::accept_datagram(good_reply, {net::ipv4(10, 77, 0, 1), setip::discovery_port}, own));
  EXPECT_FALSE(setip::accept_datagram(hex("01 00 00 00"), {net::ipv4(10, 77, 0, 2), setip::discovery_port}, own));
}

TEST(setip_unit_list, one_row_per_unit_in_order_of_first_reply) {
  setip::unit_list units;
  const auto first = units.update({unit_a, net::ipv4(10, 0, 0, 2), "1.5.0"});
  const auto second = units.update({unit_b, net::ipv4(10, 0, 0, 3), "1.5.1"});
  // The hardware address identifies a unit: a second reply from unit_a overwrites the address and
  // version in row 0 and adds nothing, so rows already shown keep their place.
  const auto again = units.update({unit_a, net::ipv4(10, 0, 0, 9), "1.5.1"});
  EXPECT_TRUE(first.added);
  EXPECT_EQ(first.row, 0u);
  EXPECT_TRUE(second.added);
  EXPECT_EQ(second.row, 1u);
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.row, 0u);
  EXPECT_THAT(units.entries(), ElementsAre(setip::unit_reply{unit_a, net::ipv4(10, 0, 0, 9), "1.5.1"},
                                           setip::unit_reply{unit_b, net::ipv4(10, 0, 0, 3), "1.5.1"}));
  ASSERT_NE(units.find(unit_b), nullptr);
  EXPECT_EQ(units.find(unit_b)->address, net::ipv4(10, 0, 0, 3));
  // A unit that never replied is reported as null, so callers have to check before they use the
  // result.
  EXPECT_EQ(units.find(net::ethernet{}), nullptr);
}

TEST(setip_text, hardware_addresses) {
  EXPECT_EQ(setip::hardware_text({0x02, 0x00, 0x5E, 0xAB, 0xcd, 0x0F}), "02:00:5E:AB:CD:0F");
  EXPECT_EQ(setip::parse_hardware("02:00:5e:ab:CD:0f"), (net::ethernet{0x02, 0x00, 0x5E, 0xAB, 0xCD, 0x0F}));
  // The texts "2:00:5E:AB:CD:0F0" and "020:0:5E:AB:CD:0F" have the right 17 characters but a colon
  // out of place, so checking the length alone is not enough.
  for (const char* wrong : {"", "02:00:5E:AB:CD", "02:00:5E:AB:CD:0F:", "02-00-5E-AB-CD-0F", "02:00:5E:AB:CD:0G",
                            "2:00:5E:AB:CD:0F0", " 02:00:5E:AB:CD:0F", "020:0:5E:AB:CD:0F"}) {
    EXPECT_FALSE(setip::parse_hardware(wrong)) << wrong;
  }
  // ESC, the line feed and DEL each become one "?". Printed as it came, ESC [2J would clear a
  // terminal.
  EXPECT_EQ(setip::printable("1.5.1\x1b[2J\n\x7f"), "1.5.1?[2J??");
}

// The interface's hardware address as the system reports it to ioctl.
std::string system_hardware(const std::string& interface) {
  // Zeroed first, because copy() writes no terminator; copying at most IFNAMSIZ - 1 characters
  // leaves the last zero in place.
  ifreq request{};
  interface.copy(request.ifr_name, IFNAMSIZ - 1);
  // The ioctl needs some socket to go through; this one is neither bound nor used to send.
  net::udp_socket socket;
  socket.open();
  // The text "unknown" matches no formatted address, so a failed call shows up as a failed
  // comparison in the test.
  if (::ioctl(socket.fd(), SIOCGIFHWADDR, &request) != 0) return "unknown";
  net::ethernet hardware;
  std::memcpy(hardware.data(), request.ifr_hwaddr.sa_data, hardware.size());
  return setip::hardware_text(hardware);
}

TEST(setip_adapters, every_adapter_but_loopback_with_its_addresses) {
  const auto adapters = setip::read_adapters();
  std::vector<std::string> names;
  for (const auto& a : adapters) names.push_back(a.name);
  EXPECT_THAT(names, Not(Contains("lo")));
  for (const auto& [name, address] :
       {std::pair{"v0", net::ipv4(10, 77, 0, 1)}, std::pair{"v1", net::ipv4(10, 77, 0, 2)}}) {
    const auto found = std::find_if(adapters.begin(), adapters.end(), [&](const auto& a) { return a.name == name; });
    ASSERT_NE(found, adapters.end()) << name;
    // Compared with what the system answers to a separate ioctl, since the hardware addresses of
    // v0 and v1 are not fixed in the test.
    EXPECT_EQ(setip::hardware_text(found->hardware), system_hardware(name));
    ASSERT_EQ(found->addresses.size(), 1u);
    EXPECT_EQ(found->addresses[0].address, address);
    EXPECT_EQ(found->addresses[0].mask, net::ipv4(255, 255, 255, 0));
    EXPECT_EQ(found->addresses[0].broadcast, net::ipv4(10, 77, 0, 255));
  }
  // The whole set is compared, so one more address in the namespace would fail the test.
  EXPECT_EQ(setip::own_addresses(adapters), (std::set{net::ipv4(10, 77, 0, 1), net::ipv4(10, 77, 0, 2)}));

  // The debug lines: the adapter's index, its hardware address with the last
  // pair in lower case, then its addresses.
  const std::string described = setip::describe(adapters);
  // Can be dereferenced at once: the ASSERT in the loop above has already left the test if v0 is
  // missing.
  const auto& v0 = *std::find_if(adapters.begin(), adapters.end(), [](const auto& a) { return a.name == "v0"; });
  std::string lower_last = system_hardware("v0");
  // Five groups such as "02:" take up positions 0 to 14, so the last pair is at 15 and 16.
  lower_last[15] = static_cast<char>(std::tolower(lower_last[15]));
  lower_last[16] = static_cast<char>(std::tolower(lower_last[16]));
  EXPECT_THAT(described, HasSubstr(std::to_string(v0.index) + ", MAC Address: " + lower_last +
                                   "\n\tIP: 10.77.0.1 Mask: 255.255.255.0 Broadcast: 10.77.0.255\n"));
}

// Collects what the receiver hands over and writes to the debug output.
struct collected {
  // Guards replies and debug, which the receiver's callbacks fill while the test is polling
  // count().
  std::mutex mutex;
  std::vector<setip::unit_reply> replies;
  std::string debug;

  std::size_t count() {
    const std::lock_guard lock(mutex);
    return replies.size();
  }
};

void send_from(net::ipv4 source, const bytes& datagram) {
  net::udp_socket socket;
  socket.open();
  // Without this permission the system refuses to send to 255.255.255.255.
  socket.set_broadcast(true);
  // Binding sets the sender's address, by which the receiver tells its own datagrams from others;
  // port 0 lets the system pick a free port.
  socket.bind({source, 0});
  socket.send_to(datagram, {net::ipv4::broadcast(), setip::discovery_port});
}

TEST(setip_receiver, hands_over_replies_of_others_only) {
  // Declared outside the block, so that it outlives the receiver whose callbacks refer to it.
  collected got;
  {
    setip::receiver receiver(
        {net::ipv4(10, 77, 0, 1)},
        [&](const setip::unit_reply& r) {
          const std::lock_guard lock(got.mutex);
          got.replies.push_back(r);
        },
        [&](const std::string& line) {
          const std::lock_guard lock(got.mutex);
          got.debug += line;
        });
    send_from(net::ipv4(10, 77, 0, 1), good_reply);                                       // its own
    send_from(net::ipv4(10, 77, 0, 2), bytes(good_reply.begin(), good_reply.end() - 1));  // cut short
    send_from(net::ipv4(10, 77, 0, 2), hex("01 00 00 00"));                               // a query
    const bytes unit_b_reply = hex("02 00 00 00  02 00 5E 10 00 0B  0A 01 02 04  00 00 00 05") + text("1.5.1");
    // The one good reply goes last and serves as a marker: once it has arrived, the three before
    // it have been read and must have left no trace.
    send_from(net::ipv4(10, 77, 0, 2), unit_b_reply);
    // It comes twice here (the copy looped back, and the one through the
    // veth pair); the datagrams sent before it were read first.
    ASSERT_TRUE(eventually([&] { return got.count() >= 1; }));
  }
  // The number of copies is left open, and each must be unit_b's. An empty list would also satisfy
  // Each, which is why the wait above insists on one reply.
  EXPECT_THAT(got.replies, Each(setip::unit_reply{unit_b, net::ipv4(10, 1, 2, 4), "1.5.1"}));
  std::string lines;
  // One debug line for each reply handed over; dropped datagrams write none.
  for (std::size_t i = 0; i < got.replies.size(); ++i) lines += "QUERY_RSP:02:00:5E:10:00:0B\t10.1.2.4\t1.5.1\n";
  EXPECT_EQ(got.debug, lines);
}

TEST(setip_broadcast, goes_out_from_every_address_and_reports_failures) {
  net::udp_socket listener;
  listener.open();
  // The broadcast sends from the discovery port too, so the listener must be willing to share it,
  // and has to say so before bind.
  listener.set_reuse_address(true);
  listener.bind({net::ipv4::any(), setip::discovery_port});
  std::string debug;
  const auto sent = setip::broadcast(setip::query_datagram(),
                                     {net::ipv4(10, 77, 0, 1), net::ipv4(10, 99, 0, 1), net::ipv4(10, 77, 0, 2)},
                                     [&](const std::string& line) { debug += line; });
  EXPECT_EQ(sent, 2u);
  EXPECT_THAT(debug, MatchesRegex("Broadcast from 10\\.99\\.0\\.1 failed: .*\n"));

  // A set, because a broadcast may arrive more than once; only who sent it matters.
  std::set<net::endpoint> senders;
  // Reads until a whole wait passes with nothing new.
  while (listener.wait_readable(200)) {
    std::uint8_t datagram[64];
    net::endpoint from;
    const auto size = listener.receive_from(datagram, from);
    EXPECT_EQ(to_hex(bytes(datagram, datagram + size)), "01 00 00 00");
    senders.insert(from);
  }
  // The ports are compared as well: the query has to leave from the discovery port, not from a
  // random one.
  EXPECT_EQ(senders, (std::set<net::endpoint>{{net::ipv4(10, 77, 0, 1), setip::discovery_port},
                                              {net::ipv4(10, 77, 0, 2), setip::discovery_port}}));
}

}  // namespace
