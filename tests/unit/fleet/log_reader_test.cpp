// The reader of the unit's ring logs against a ring that behaves as the
// unit's does: ages from the oldest, the oldest dropped when full, cleared
// to nothing.

#include "fleet/collector/log_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace {

using fleet::collector::log_position;
using fleet::collector::log_read;
using fleet::collector::log_reader;

struct key_of {
  std::string operator()(int record) const { return std::to_string(record); }
};

// A ring of `capacity` slots holding at most capacity - 1 records.
class ring {
 public:
  explicit ring(std::size_t capacity) : capacity_(capacity) {}
  void append(int n = 1) {
    for (int i = 0; i < n; ++i) {
      records_.push_back(next_++);
      if (records_.size() == capacity_) records_.pop_front();
    }
  }
  void clear() { records_.clear(); }
  std::vector<int> read(const log_read& r) const {
    std::vector<int> out;
    for (std::int32_t age = r.start; age < r.start + r.count && age < static_cast<std::int32_t>(records_.size());
         ++age) {
      out.push_back(records_[static_cast<std::size_t>(age)]);
    }
    return out;
  }
  std::uint32_t total() const { return static_cast<std::uint32_t>(records_.size()); }
  std::optional<int> newest() const {
    if (records_.empty()) return std::nullopt;
    return records_.back();
  }

 private:
  std::size_t capacity_;
  std::deque<int> records_;
  int next_ = 1;
};

struct poll_outcome {
  std::vector<int> fresh;
  std::size_t reads = 0;
  bool gap = false;
};

// One poll as the collector makes it.
poll_outcome poll(const ring& log, log_position& at, std::uint32_t page = 4, std::uint32_t most_reads = 3) {
  log_reader<int, key_of> reader(at, page, most_reads, key_of{});
  poll_outcome out;
  for (auto read = reader.start(log.total(), log.newest()); read; read = reader.on_page(log.read(*read))) {
    ++out.reads;
  }
  at = reader.position();
  out.fresh = reader.fresh();
  out.gap = reader.gap();
  return out;
}

std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

TEST(log_reader, an_empty_log_needs_no_read) {
  ring log(16);
  log_position at;
  const auto out = poll(log, at);
  EXPECT_EQ(out.reads, 0u);
  EXPECT_TRUE(out.fresh.empty());
}

TEST(log_reader, the_first_poll_reads_from_the_oldest_and_the_next_polls_go_on_where_it_stopped) {
  ring log(64);
  log.append(20);
  log_position at;
  // Three reads of four records a poll; each read after the first starts at
  // the last record read, which the reader checks is still there.
  EXPECT_EQ(poll(log, at).fresh, range(1, 10));
  const auto second = poll(log, at);
  EXPECT_EQ(second.fresh, range(11, 19));
  EXPECT_FALSE(second.gap);
  EXPECT_EQ(poll(log, at).fresh, range(20, 20));
  EXPECT_EQ(poll(log, at).reads, 0u) << "nothing new, nothing read";
}

TEST(log_reader, new_records_are_read_once) {
  ring log(64);
  log.append(5);
  log_position at;
  poll(log, at);
  log.append(2);
  const auto out = poll(log, at);
  EXPECT_EQ(out.fresh, range(6, 7));
  EXPECT_EQ(out.reads, 1u);
}

TEST(log_reader, in_a_full_ring_the_moved_record_is_found_and_only_the_new_ones_read) {
  ring log(10);  // nine records at most
  log.append(9);
  log_position at;
  poll(log, at);
  poll(log, at);
  log.append(3);  // 1, 2 and 3 dropped: everything moved down by three
  const auto out = poll(log, at);
  EXPECT_EQ(out.fresh, range(10, 12));
  EXPECT_FALSE(out.gap);
}

TEST(log_reader, a_cleared_log_is_read_from_its_start_with_a_gap) {
  ring log(64);
  log.append(6);
  log_position at;
  poll(log, at);
  log.clear();
  log.append(2);
  const auto out = poll(log, at);
  EXPECT_EQ(out.fresh, range(7, 8));
  EXPECT_TRUE(out.gap);
}

TEST(log_reader, a_ring_that_overran_the_last_record_read_is_read_whole_with_a_gap) {
  ring log(10);
  log.append(5);
  log_position at;
  poll(log, at, 4, 10);
  log.append(30);
  const auto out = poll(log, at, 4, 10);
  EXPECT_EQ(out.fresh, range(27, 35));
  EXPECT_TRUE(out.gap);
}

// Appends, clears and polls at random: every record the ring still held at
// a poll reaches the collector exactly once, in order.
TEST(log_reader, no_record_is_read_twice_or_skipped_while_the_ring_holds_it) {
  std::mt19937 random(20240501);
  ring log(32);
  log_position at;
  std::vector<int> read;
  int gaps = 0;
  for (int round = 0; round < 2000; ++round) {
    const int choice = static_cast<int>(random() % 20);
    if (choice == 0) {
      log.clear();
    } else {
      log.append(static_cast<int>(random() % 8));
    }
    const auto out = poll(log, at, 4, 1 + random() % 4);
    gaps += out.gap ? 1 : 0;
    read.insert(read.end(), out.fresh.begin(), out.fresh.end());
    for (std::size_t i = 1; i < read.size(); ++i) ASSERT_LT(read[i - 1], read[i]) << "round " << round;
  }
  // Drain what is left, and the reader has everything the ring still holds.
  for (int i = 0; i < 20; ++i) {
    const auto out = poll(log, at, 4, 4);
    read.insert(read.end(), out.fresh.begin(), out.fresh.end());
  }
  const auto held = log.read({0, 64});
  ASSERT_GE(read.size(), held.size());
  EXPECT_EQ(std::vector<int>(read.end() - static_cast<std::ptrdiff_t>(held.size()), read.end()), held);
  EXPECT_GT(gaps, 0) << "the run includes clears";
}

}  // namespace
