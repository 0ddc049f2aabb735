// Packet geometry, packet flags and the error value names and texts of
// both generations.

#include <gtest/gtest.h>

#include <string>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/packet_geometry.h"
#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"
#include "daemon/ferrycast/v1/client_error.h"
#include "daemon/ferrycast/v1/codes.h"

namespace {

using kvnd::ferrycast::packet_flags;
using kvnd::ferrycast::packet_geometry;

// Checks the arithmetic and bookkeeping under a packet transfer, without any network. A table of
// sizes drives the parameterised geometry test, whose two-argument constructor works out the
// packet count; a separate test passes an announced count that must agree with the size. The
// remaining tests cover the set of packet flags and the texts for error numbers, which differ
// between the two protocol versions.
struct geometry_case {
  std::uint32_t size, packet_size;
  std::uint32_t count;
  bool valid;
  std::uint32_t last_length;
};

class geometry : public testing::TestWithParam<geometry_case> {};

TEST_P(geometry, cuts_the_file_into_packets) {
  const geometry_case& c = GetParam();
  const packet_geometry g(c.size, c.packet_size);
  EXPECT_EQ(g.count(), c.count);
  EXPECT_EQ(g.valid(), c.valid);
  // An invalid geometry has count 0, so count - 1 would wrap to 4294967295 and name no packet.
  if (c.valid) {
    EXPECT_EQ(g.length(c.count - 1), c.last_length);
    EXPECT_TRUE(g.fits(c.count - 1, c.last_length));
    EXPECT_FALSE(g.fits(c.count - 1, c.last_length + 1));
    // Packet numbers run from 0 to count - 1, so the number equal to count is refused even with
    // length 0.
    EXPECT_FALSE(g.fits(c.count, 0));
  }
}

// The count rounds up: 2849 is 2 * 1424 + 1, hence 3 packets with 1 byte in the last. The largest
// size is 4194303 * 1024 + 1023; rounding up by first adding 1023 in 32 bits would wrap to 1022
// and give 0 packets.
INSTANTIATE_TEST_SUITE_P(table, geometry,
                         testing::Values(geometry_case{2048, 1024, 2, true, 1024},  // exact multiple
                                         geometry_case{1, 1024, 1, true, 1},        // one byte
                                         geometry_case{1025, 1024, 2, true, 1},
                                         geometry_case{1023, 1024, 1, true, 1023},
                                         geometry_case{2849, 1424, 3, true, 1},
                                         geometry_case{0, 1024, 0, false, 0},  // empty
                                         geometry_case{10, 0, 0, false, 0},    // no packet size
                                         geometry_case{0xFFFFFFFF, 1024, 4194304, true, 1023}));

TEST(announced_geometry, must_agree_with_its_count) {
  // 2000 bytes are 1424 + 576, so exactly 2 packets.
  EXPECT_TRUE(packet_geometry(2000, 1424, 2).valid());
  EXPECT_FALSE(packet_geometry(2000, 1424, 1).valid());  // too few packets
  EXPECT_FALSE(packet_geometry(2000, 1424, 3).valid());  // an empty last packet
  EXPECT_FALSE(packet_geometry(2000, 1424, 0).valid());
}

TEST(flags, find_the_lowest_clear_and_list_the_clear_ones) {
  packet_flags flags(5);
  EXPECT_EQ(flags.lowest_clear(), 0u);
  EXPECT_TRUE(flags.set(0));
  // set returns true only when the flag was clear before, which lets a caller notice a repeated
  // packet.
  EXPECT_FALSE(flags.set(0));
  flags.set(1);
  flags.set(3);
  EXPECT_EQ(flags.set_count(), 3u);
  EXPECT_EQ(flags.lowest_clear(), 2u);
  EXPECT_EQ(flags.clear_ones(10), (std::vector<std::uint32_t>{2, 4}));
  // The argument limits how many numbers are listed, starting from the lowest.
  EXPECT_EQ(flags.clear_ones(1), (std::vector<std::uint32_t>{2}));
  flags.set(2);
  flags.set(4);
  EXPECT_EQ(flags.lowest_clear(), std::nullopt);
  // Clearing a flag after all were set must bring back both the lowest clear number and the count,
  // here 1 and 4.
  flags.clear(1);
  EXPECT_EQ(flags.lowest_clear(), 1u);
  EXPECT_EQ(flags.set_count(), 4u);
}

TEST(names, of_version_2) {
  namespace v2 = kvnd::ferrycast::v2;
  EXPECT_STREQ(v2::major_name(0), "NoError");
  EXPECT_STREQ(v2::major_name(8), "InitializeRsp");
  EXPECT_STREQ(v2::major_name(19), "ResetRsp");
  EXPECT_STREQ(v2::major_name(22), "InfoRsp");
  // One past the last known number yields a fixed text instead of reading beyond the names.
  EXPECT_STREQ(v2::major_name(23), "undefined major");
  EXPECT_STREQ(v2::minor_name(17), "Time Out");
  EXPECT_STREQ(v2::minor_name(24), "Size");
  EXPECT_STREQ(v2::minor_name(25), "undefined minor");
  EXPECT_STREQ(kvnd::ferrycast::v2::client::error(12, 23, 4).what(), "ferry cast error (FailuresRsp, PacketNum, 4)");
}

// The same number can mean different things in the two versions: InfoRsp is 21 here but 22 in
// version 2, and Size is 25 instead of 24.
TEST(names, of_version_1) {
  namespace v1 = kvnd::ferrycast::v1;
  EXPECT_STREQ(v1::major_name(18), "ResetUnit");
  EXPECT_STREQ(v1::major_name(19), "Detection");
  EXPECT_STREQ(v1::major_name(21), "InfoRsp");
  EXPECT_STREQ(v1::major_name(22), "undefined major");
  EXPECT_STREQ(v1::minor_name(7), "PermissionDenied");
  EXPECT_STREQ(v1::minor_name(18), "TimeOut");
  EXPECT_STREQ(v1::minor_name(25), "Size");
  EXPECT_STREQ(v1::minor_name(26), "undefined minor");
  // The largest 32-bit value must print unsigned, not as -1. The prefix also differs from version
  // 2's "ferry cast error".
  EXPECT_STREQ(kvnd::ferrycast::v1::client::error(7, 21, 4294967295u).what(),
               "ferrycast::error (Initialize, NegativeAck, 4294967295)");
}

}  // namespace
