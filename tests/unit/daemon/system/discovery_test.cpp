// The discovery datagrams: little-endian type, big-endian fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "daemon/system/discovery.h"
#include "tests/support/bytes.h"

namespace {

using namespace tarv::testing;
namespace discovery = kvnd::discovery;

TEST(discovery_datagrams, parse) {
  // 22 bytes: 4 of type, 6 of Ethernet address, then address, mask and gateway with 4 each. One
  // byte less must give nothing, not a message with a partial gateway.
  const bytes set = hex("03 00 00 00  02 00 5E 10 00 02  0A 00 00 05  FF FF FF 00  0A 00 00 01");
  struct parse_case {
    const char* name;
    bytes datagram;
    int expected;  // 0 nothing, 1 query, 3 set address
  };
  // The type is read least significant byte first, so 00 00 00 01 is 0x01000000 and unknown. Bytes
  // after a complete query are ignored, while fewer than four bytes hold no type at all.
  const parse_case cases[] = {
      {"query", hex("01 00 00 00"), 1},
      {"query_with_trailing_bytes", hex("01 00 00 00 FF"), 1},
      {"big_endian_type_is_not_a_query", hex("00 00 00 01"), 0},
      {"set_address", set, 3},
      {"set_address_one_byte_short", bytes(set.begin(), set.end() - 1), 0},
      {"reply_type_is_ignored", hex("02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), 0},
      {"unknown_type", hex("07 00 00 00"), 0},
      {"type_cut_short", hex("01 00 00"), 0},
      {"empty", bytes{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = discovery::parse(c.datagram);
    if (c.expected == 0) {
      EXPECT_FALSE(message.has_value());
    } else if (c.expected == 1) {
      ASSERT_TRUE(message.has_value());
      EXPECT_TRUE(std::holds_alternative<discovery::query_message>(*message));
    } else {
      ASSERT_TRUE(message.has_value());
      // std::get throws if the variant holds the other message, which also fails the test.
      const auto& m = std::get<discovery::set_address_message>(*message);
      EXPECT_EQ(m.target, (net::ethernet{0x02, 0x00, 0x5E, 0x10, 0x00, 0x02}));
      EXPECT_EQ(m.address, net::ipv4(10, 0, 0, 5));
      EXPECT_EQ(m.mask, net::ipv4(255, 255, 255, 0));
      EXPECT_EQ(m.gateway, net::ipv4(10, 0, 0, 1));
    }
  }
}

TEST(discovery_datagrams, reply_layout) {
  std::uint8_t buffer[64];
  io::packet::output_stream out(buffer, sizeof buffer);
  discovery::write_reply(out, {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02}, net::ipv4(10, 78, 1, 2), "1.5.1");
  // Type 2 in little-endian order, the Ethernet address, the IP address, then the text's length as
  // a big-endian 32-bit number, here 5, and its characters without a terminating zero.
  EXPECT_EQ(to_hex(bytes(out.data().begin(), out.data().end())),
            "02 00 00 00 02 00 5E 10 00 02 0A 4E 01 02 00 00 00 05 31 2E 35 2E 31");
}

}  // namespace
