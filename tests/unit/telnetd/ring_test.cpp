// The session ring: reads fill the contiguous free space, writes take the
// contiguous stored bytes, and the positions wrap at 4000.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "telnetd/ring.h"

namespace {

using telnetd::ring;

// Stores the next `size` bytes of a counting sequence, as a read would.
void read_in(ring& r, std::size_t size, std::uint8_t& next) {
  const auto room = r.free_run();
  ASSERT_GE(room.size(), size);
  for (std::size_t i = 0; i < size; ++i) room[i] = next++;
  r.stored(size);
}

// Takes `size` bytes as a write would and checks they continue the sequence.
void write_out(ring& r, std::size_t size, std::uint8_t& expected) {
  const auto run = r.stored_run();
  ASSERT_GE(run.size(), size);
  for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(run[i], expected++) << "at " << i;
  r.taken(size);
}

TEST(ring, empty_ring_offers_all_of_it_in_one_piece) {
  ring r;
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.free_run().size(), ring::capacity);
  EXPECT_TRUE(r.stored_run().empty());
}

TEST(ring, runs_stop_at_the_end_and_wrap) {
  ring r;
  std::uint8_t next = 0;
  std::uint8_t expected = 0;
  read_in(r, 3000, next);
  write_out(r, 2500, expected);
  // Free space runs to the end first; the start comes next.
  EXPECT_EQ(r.free_run().size(), 1000u);
  read_in(r, 1000, next);
  EXPECT_EQ(r.free_run().size(), 2500u);
  read_in(r, 2000, next);
  // Stored bytes: 1500 up to the end, then 2000 from the start.
  EXPECT_EQ(r.count(), 3500u);
  EXPECT_EQ(r.stored_run().size(), 1500u);
  write_out(r, 1500, expected);
  EXPECT_EQ(r.stored_run().size(), 2000u);
  write_out(r, 2000, expected);
  EXPECT_TRUE(r.empty());
}

TEST(ring, full_ring_has_no_free_run) {
  ring r;
  std::uint8_t next = 0;
  std::uint8_t expected = 0;
  read_in(r, 1000, next);
  write_out(r, 400, expected);
  read_in(r, 3000, next);
  read_in(r, 400, next);
  EXPECT_TRUE(r.full());
  EXPECT_TRUE(r.free_run().empty());
  EXPECT_EQ(r.stored_run().size(), 3600u);
}

TEST(ring, emptied_ring_starts_again_at_the_start) {
  ring r;
  std::uint8_t next = 0;
  std::uint8_t expected = 0;
  read_in(r, 3990, next);
  write_out(r, 3990, expected);
  EXPECT_EQ(r.free_run().size(), ring::capacity);
}

TEST(ring, append_stores_all_or_nothing_across_the_end) {
  ring r;
  std::uint8_t next = 0;
  std::uint8_t expected = 0;
  read_in(r, 3998, next);
  write_out(r, 10, expected);
  std::vector<std::uint8_t> more(5);
  std::iota(more.begin(), more.end(), next);
  next = static_cast<std::uint8_t>(next + 5);
  EXPECT_TRUE(r.append(more));
  EXPECT_EQ(r.count(), 3993u);

  const std::vector<std::uint8_t> too_many(8, 0xEE);
  EXPECT_FALSE(r.append(too_many));
  EXPECT_EQ(r.count(), 3993u);

  EXPECT_EQ(r.stored_run().size(), 3990u);  // up to the end: two bytes of the append
  write_out(r, 3990, expected);
  write_out(r, 3, expected);  // and the other three from the start
  EXPECT_TRUE(r.empty());
}

}  // namespace
