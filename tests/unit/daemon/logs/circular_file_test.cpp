// The ring file: its header, the full-ring rule, repair at open, reads by
// age, a failing write, and a crash in the middle of a stream of appends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "daemon/logs/circular_file.h"
#include "daemon/logs/event_record.h"
#include "daemon/logs/ring_reader.h"
#include "tests/support/main_loop.h"
#include "tests/support/scratch_dir.h"

namespace {

using tarv::testing::read_file;
using tarv::testing::scratch_dir;

// A small record: an id and a tag.
struct sample {
  // Encoded length in bytes of the two 32-bit fields. It must match what encode writes and decode
  // reads, since the tests work out slot offsets from it: slot n starts at 16 + 8 * n.
  static constexpr std::size_t size = 8;
  std::uint32_t id = 0;
  std::uint32_t tag = 0;
  void encode(io::little_endian::output_stream& out) const {
    out.write<std::uint32_t>(id);
    out.write<std::uint32_t>(tag);
  }
  // Reads the fields in the order encode wrote them; swapping one side alone would exchange id and
  // tag.
  static sample decode(io::little_endian::input_stream& in) {
    sample s;
    s.id = in.read<std::uint32_t>();
    s.tag = in.read<std::uint32_t>();
    return s;
  }
};

// Stands as the first word of the header; a file that starts with another value is reset at open.
// With eight slots the ring holds at most seven records and its file at most 16 + 8 * 8 = 80
// bytes.
constexpr std::uint32_t sample_magic = 0x5A5A0001;
using small_ring = kvnd::circular_file<sample, 8, sample_magic>;

// Returns the four header words as they are on disk: magic, first, next, mark. It reads the file
// itself, so the tests see what was written and not what the ring object remembers.
std::vector<std::uint32_t> header_of(const std::string& path) {
  const std::string bytes = read_file(path);
  io::little_endian::input_stream in(bytes.data(), std::min<std::size_t>(bytes.size(), 16));
  // The reads advance one stream, so their order matters; a braced list evaluates its elements
  // from left to right.
  return {in.read<std::uint32_t>(), in.read<std::uint32_t>(), in.read<std::uint32_t>(), in.read<std::uint32_t>()};
}

// A process forked to run body, killed and reaped when the guard goes: a
// test that fails half-way leaves nothing running behind it. The child
// ends when body returns (status 0) or throws (status 1), and never runs
// the rest of the test program.
class forked_child {
 public:
  // The child never returns from this constructor: it runs body and leaves through _exit, which
  // skips exit handlers, destructors of the copied test objects and the flushing of inherited
  // output buffers. Only the parent goes on with a constructed guard.
  template <class Body>
  explicit forked_child(Body&& body) : pid_(::fork()) {
    if (pid_ < 0) throw posix::error(errno);
    if (pid_ == 0) {
      int status = 0;
      try {
        body();
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
  }
  // A copy would hold the same pid, and both guards would try to kill and reap it.
  forked_child(const forked_child&) = delete;
  forked_child& operator=(const forked_child&) = delete;
  ~forked_child() { kill(); }

  // Waits for the child to end; its status as waitpid gives it.
  int wait() {
    int status = 0;
    if (pid_ <= 0) return status;
    // A signal may interrupt waitpid before the child has ended, so EINTR means wait again.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be given to another process. Forgetting it turns a later kill, also
    // the one in the destructor, into a no-op. A second wait returns 0.
    pid_ = -1;
    return status;
  }
  // Ends the child without warning.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, so that no zombie stays and the process is gone when kill returns.
    wait();
  }

 private:
  pid_t pid_;
};

// Collects the ids from the oldest record, age 0, to the newest, stopping at the first age for
// which read_at gives nothing.
template <class Ring>
std::vector<std::uint32_t> ids(const Ring& ring) {
  std::vector<std::uint32_t> result;
  for (std::uint32_t age = 0; auto s = ring.read_at(age); ++age) result.push_back(s->id);
  return result;
}

class ring_file : public testing::Test {
 protected:
  scratch_dir dir;
  // Initialized from dir, so dir must stay declared before it.
  std::string path = dir.file("ring");
};

TEST_F(ring_file, new_file_is_an_empty_ring_and_first_record_goes_to_slot_zero) {
  small_ring ring;
  ring.open(path);
  EXPECT_EQ(ring.record_count(), 0u);
  EXPECT_FALSE(ring.read_at(0));
  EXPECT_THAT(header_of(path), testing::ElementsAre(sample_magic, 0, 0, 0));
  ring.append({7, 0});
  EXPECT_THAT(header_of(path), testing::ElementsAre(sample_magic, 0, 1, 0));
  // The file grows by a slot as it is first used: one record makes 24 bytes, not the full 80.
  EXPECT_EQ(read_file(path).size(), 16u + 8u);
  EXPECT_EQ(ring.read_at(0)->id, 7u);
}

TEST_F(ring_file, full_ring_keeps_capacity_less_one_and_drops_the_oldest) {
  small_ring ring;
  ring.open(path);
  for (std::uint32_t id = 1; id <= 7; ++id) ring.append({id, 0});
  EXPECT_EQ(ring.record_count(), 7u);
  // Seven records fill slots 0 to 6 and next points at the free slot 7. An eighth counted record
  // would bring next round to first, which is how an empty ring looks.
  EXPECT_THAT(header_of(path), testing::ElementsAre(sample_magic, 0, 7, 0));
  ring.append({8, 0});
  // Record 8 goes into the free slot 7, next wraps to 0, and first moves to 1, which drops id 1
  // and makes slot 0 the free one. An append thus writes over no record that the header still
  // counts.
  EXPECT_THAT(header_of(path), testing::ElementsAre(sample_magic, 1, 0, 1))
      << "mark follows first when it was overtaken";
  EXPECT_THAT(ids(ring), testing::ElementsAre(2, 3, 4, 5, 6, 7, 8));
  for (std::uint32_t id = 9; id <= 20; ++id) ring.append({id, 0});
  EXPECT_EQ(ring.record_count(), 7u);
  // Id n lies in slot (n - 1) % 8: id 20 is in slot 3, slot 4 is free, and the oldest, id 14, is
  // in slot 5.
  EXPECT_THAT(ids(ring), testing::ElementsAre(14, 15, 16, 17, 18, 19, 20));
  EXPECT_EQ(read_file(path).size(), 16u + 8u * 8u) << "the file never outgrows its slots";
}

TEST_F(ring_file, event_ring_holds_4095_events) {
  // Thousands of flushes: on a memory file system where there is one.
  const std::string fast = std::filesystem::is_directory("/dev/shm")
                               ? "/dev/shm/tarv-ring-" + std::to_string(::getpid())
                               : dir.file("events");
  kvnd::circular_file<kvnd::event, 4096, 0xDADDEE00> ring;
  ring.open(fast);
  for (int i = 0; i < 4095; ++i)
    ring.append(kvnd::event::make(kvnd::severity::minor, kvnd::category::map, std::to_string(i)));
  EXPECT_EQ(ring.record_count(), 4095u);
  EXPECT_THAT(header_of(fast), testing::ElementsAre(0xDADDEE00, 0, 4095, 0));
  ring.append(kvnd::event::make(kvnd::severity::minor, kvnd::category::map, "4095"));
  // The same step as in the small ring: event "4095" takes the last slot, 4095, and event "0" is
  // dropped, so the texts run from "1" to "4095".
  EXPECT_THAT(header_of(fast), testing::ElementsAre(0xDADDEE00, 1, 0, 1));
  EXPECT_EQ(ring.record_count(), 4095u);
  EXPECT_EQ(ring.read_at(0)->text_view(), "1");
  EXPECT_EQ(ring.read_at(4094)->text_view(), "4095");
  // This file may lie outside the scratch directory, so the test removes it itself.
  std::filesystem::remove(fast);
}

TEST_F(ring_file, valid_ring_survives_reopening) {
  {
    small_ring ring;
    ring.open(path);
    for (std::uint32_t id = 1; id <= 10; ++id) ring.append({id, 0});
  }
  small_ring again;
  again.open(path);
  EXPECT_THAT(ids(again), testing::ElementsAre(4, 5, 6, 7, 8, 9, 10));
}

TEST_F(ring_file, bad_headers_are_reset_to_an_empty_ring) {
  struct bad_header {
    const char* name;
    std::string bytes;
  };
  // Builds a header followed by 64 bytes, which is eight full slots. The file is then long enough
  // for any header, and only the header words can cause the reset.
  auto header = [](std::uint32_t magic, std::uint32_t first, std::uint32_t next, std::uint32_t mark) {
    std::uint8_t b[16];
    io::little_endian::output_stream out(b, sizeof b);
    for (auto v : {magic, first, next, mark}) out.write<std::uint32_t>(v);
    return std::string(reinterpret_cast<char*>(b), sizeof b) + std::string(64, 'x');
  };
  // Each full header has one bad word; slots run from 0 to 7, so a first of 8 is just out of
  // range. The short one holds the right magic and nothing more; its length is given because the
  // bytes include a zero.
  const bad_header cases[] = {
      {"foreign_magic", header(0x4D2F0001, 0, 3, 0)},       {"first_out_of_range", header(sample_magic, 8, 3, 0)},
      {"next_out_of_range", header(sample_magic, 0, 9, 0)}, {"mark_out_of_range", header(sample_magic, 0, 3, 100)},
      {"short_header", std::string("\x01\x00\x5A\x5A", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("ring", c.bytes);
    small_ring ring;
    EXPECT_TRUE(ring.open(path).started_anew);
    EXPECT_EQ(ring.record_count(), 0u);
    EXPECT_THAT(header_of(path), testing::ElementsAre(sample_magic, 0, 0, 0));
  }
}

// A power cut may leave a ring file shorter than its header says. Cut at
// every length, the file opens as a ring whose records all read: a run of
// the records it had, the newest ones when the newest is still there; the
// open says how many it dropped, or that it started anew.
TEST_F(ring_file, a_file_cut_at_every_length_opens_as_a_readable_ring) {
  struct filling {
    const char* name;
    std::uint32_t appends;  // ids 1 to appends
  };
  const filling fillings[] = {{"partly_filled", 5}, {"full", 7}, {"wrapped", 11}, {"wrapped_twice", 21}};
  for (const filling& f : fillings) {
    const std::string original = dir.file(std::string("original-") + f.name);
    {
      small_ring ring;
      ring.open(original);
      // The tag is the complement of the id, so a record put together from two different writes
      // shows up.
      for (std::uint32_t id = 1; id <= f.appends; ++id) ring.append({id, ~id});
    }
    const std::string bytes = read_file(original);
    std::vector<std::uint32_t> had;
    {
      small_ring ring;
      ring.open(original);
      had = ids(ring);
    }
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      SCOPED_TRACE(std::string(f.name) + " cut to " + std::to_string(length) + " bytes");
      dir.write("cut", bytes.substr(0, length));
      small_ring ring;
      const auto found = ring.open(dir.file("cut"));
      const auto kept = ids(ring);
      if (length < small_ring::header_size) {
        // An empty file counts as new, with nothing to start over from; 1 to 15 bytes are a broken
        // header.
        EXPECT_EQ(found.started_anew, length > 0);
        EXPECT_THAT(kept, testing::IsEmpty());
        continue;
      }
      EXPECT_FALSE(found.started_anew);
      // Each record is either kept or reported lost, so the two add up to what the ring held
      // before the cut.
      EXPECT_EQ(kept.size() + found.lost, had.size());
      const auto at = std::search(had.begin(), had.end(), kept.begin(), kept.end());
      EXPECT_TRUE(at != had.end() || kept.empty()) << "kept records are not a run of those the ring had";
      if (length == bytes.size()) {
        EXPECT_EQ(found.lost, 0u);
      }
      // The slot of the newest record is whole: the newest is kept.
      const std::uint32_t newest_slot = (f.appends - 1) % small_ring::capacity;
      // With 11 appends the newest is in slot 10 % 8 = 2, so from 16 + 3 * 8 = 40 bytes on it must
      // survive, even though older records in slots 4 to 7 are cut off.
      if (length >= small_ring::header_size + (newest_slot + 1) * sample::size) {
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), had.back());
      }
      for (std::int64_t age = 0; age < static_cast<std::int64_t>(kept.size()); ++age) {
        EXPECT_EQ(ring.read_at(age)->tag, ~ring.read_at(age)->id);
      }
      // The ring goes on from there.
      ring.append({100, ~100u});
      const auto after = ids(ring);
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.back(), 100u);
      small_ring again;
      // Nothing is lost at the second open, so the first one left a header on disk that agrees
      // with the shortened file.
      EXPECT_EQ(again.open(dir.file("cut")).lost, 0u);
      EXPECT_EQ(ids(again), after);
    }
  }
}

TEST_F(ring_file, slot_missing_from_the_file_is_an_unexpected_read_size) {
  small_ring ring;
  ring.open(path);
  ring.append({1, 0});
  ring.append({2, 0});
  // Leaves slot 0 whole and 3 bytes of slot 1. The ring is already open, so the repair at open
  // does not step in and the read itself meets the short slot.
  std::filesystem::resize_file(path, 16 + 8 + 3);
  EXPECT_EQ(ring.read_at(0)->id, 1u);
  EXPECT_THAT([&] { ring.read_at(1); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("unexpected read size")));
}

TEST_F(ring_file, closed_ring_refuses_appends) {
  small_ring ring;
  EXPECT_THROW(ring.append({1, 0}), posix::error);
  ring.open(path);
  ring.close();
  EXPECT_THROW(ring.append({1, 0}), posix::error);
}

TEST_F(ring_file, failed_record_write_leaves_the_header_unchanged) {
  // A child whose files may not grow past the third slot.
  forked_child child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // By default SIGXFSZ would end the child at the limit; ignored, it lets the write fail with
    // EFBIG.
    small_ring ring;
    ring.open(path);
    ring.append({1, 0});
    ring.append({2, 0});
    // The limit is 32 bytes, just where the third record would start. The header lies below it and
    // could still be written, so the unchanged header shows that the record goes first. Set in the
    // child, the limit does not touch the test program.
    const rlimit limit{16 + 2 * 8, 16 + 2 * 8};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      ring.append({3, 0});
      ::_exit(1);
    } catch (const posix::error& e) {
      ::_exit(e.code() == EFBIG ? 0 : 2);
    }
  });
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the append did not fail as expected";
  EXPECT_THAT(header_of(path), testing::ElementsAre(sample_magic, 0, 2, 0));
  small_ring ring;
  ring.open(path);
  EXPECT_THAT(ids(ring), testing::ElementsAre(1, 2));
}

TEST_F(ring_file, kill_in_the_middle_of_appends_leaves_a_readable_ring) {
  forked_child appender([&] {
    small_ring ring;
    ring.open(path);
    // Runs until killed; the complemented tag lets the parent recognize a half-written record.
    for (std::uint32_t id = 1;; ++id) ring.append({id, ~id});
  });
  // Let it wrap several times, then kill it without warning.
  ASSERT_TRUE(tarv::testing::eventually([&] {
    small_ring probe;
    probe.open(path);
    const auto newest = probe.read_at(probe.record_count() - 1);
    // An id above 40 means that all eight slots have been written at least five times. While the
    // ring is still empty there is no newest record, and the polling goes on.
    return newest && newest->id > 40;
  }));
  appender.kill();

  small_ring ring;
  ring.open(path);
  const auto found = ids(ring);
  // Even a kill between the record write and the header write leaves seven records, as the slot
  // being written is the free one.
  ASSERT_EQ(found.size(), 7u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto record = ring.read_at(static_cast<std::int64_t>(i));
    EXPECT_EQ(record->tag, ~record->id) << "torn record";
    if (i > 0) {
      EXPECT_EQ(found[i], found[i - 1] + 1) << "records out of order";
    }
  }
}

TEST(ring_walk, start_and_count_select_pages) {
  // Offers the two members read_page is given to work with, without a file. Each id equals its
  // age, so the result lists the ages visited.
  struct fake_ring {
    std::uint32_t count;
    std::uint32_t record_count() const { return count; }
    std::optional<sample> read_at(std::int64_t age) const {
      if (age < 0 || age >= count) return std::nullopt;
      return sample{static_cast<std::uint32_t>(age), 0};
    }
  };
  struct walk_case {
    std::int32_t start;
    std::int32_t count;
    std::vector<std::uint32_t> expected;
  };
  const fake_ring ring{4};
  // A negative start counts back from the end, -1 being the newest; a negative count walks towards
  // older records. With four records, -2 is age 2, so {-2, 5} gives 2 and 3 and stops at the end.
  // A start outside the ring gives an empty page and is not moved to the nearest record: -5 would
  // be age -1.
  const walk_case cases[] = {
      {0, 10, {0, 1, 2, 3}}, {1, 2, {1, 2}},     {-1, -3, {3, 2, 1}}, {-1, -10, {3, 2, 1, 0}},
      {-2, 5, {2, 3}},       {2, -5, {2, 1, 0}}, {0, 0, {}},          {4, 1, {}},
      {-5, 3, {}},           {-5, -1, {}},       {7, -3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count));
    std::vector<std::uint32_t> got;
    for (const sample& s : kvnd::read_page(ring, c.start, c.count)) got.push_back(s.id);
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
