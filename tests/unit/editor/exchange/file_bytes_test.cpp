// Whole-file reading and writing with their failure texts.

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "editor/exchange/file_bytes.h"
#include "tests/support/failure_of.h"
#include "tests/support/scratch_dir.h"

namespace {

using editor::load_file_bytes;
using editor::store_file_bytes;
using tarv::testing::failure_of;
using tarv::testing::scratch_dir;

// Stores and loads small files in a fresh scratch directory, comparing the bytes on success and
// the exception text on failure. The failures come from real file system objects instead of mocks,
// picked so that opening, sizing, reading or writing is the step that goes wrong.
TEST(file_bytes, round_trip_and_truncation) {
  scratch_dir dir;
  const std::string path = dir.file("record.sbm");
  const std::vector<std::uint8_t> data = {0x53, 0x42, 0x4D, 0x01, 0x00, 0xFF};
  store_file_bytes(path, data);
  EXPECT_EQ(load_file_bytes(path), data);
  // Six bytes, then one, then none: a store that did not truncate would leave old bytes behind the
  // new ones.
  store_file_bytes(path, std::vector<std::uint8_t>{0x01});
  EXPECT_EQ(load_file_bytes(path), std::vector<std::uint8_t>{0x01});
  store_file_bytes(path, {});
  EXPECT_TRUE(load_file_bytes(path).empty());
}

TEST(file_bytes, open_failures) {
  scratch_dir dir;
  EXPECT_EQ(failure_of([&] { load_file_bytes(dir.file("missing")); }), "unable to open file");
  EXPECT_EQ(failure_of([&] { store_file_bytes(dir.file("no/dir"), {}); }), "unable to open file");
}

TEST(file_bytes, read_failure) {
  scratch_dir dir;
  // Linux lets a directory be opened for reading but refuses the read, so this gets past the open
  // check.
  EXPECT_EQ(failure_of([&] { load_file_bytes(dir.path().string()); }), "failed to read from file!");
}

TEST(file_bytes, four_gibibytes_are_too_large) {
  scratch_dir dir;
  const std::string path = dir.file("big");
  // The file is extended without writing data; 1 << 32 is one more than 32 bits can hold.
  std::filesystem::resize_file(dir.write("big", ""), std::uintmax_t{1} << 32);
  EXPECT_EQ(failure_of([&] { load_file_bytes(path); }), "file to large!");
}

TEST(file_bytes, file_shorter_than_its_size) {
  // sysfs files announce a page but hold a line.
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
  EXPECT_EQ(failure_of([&] { load_file_bytes(path); }), "unable to read complete file!");
}

TEST(file_bytes, write_failure) {
  // The device opens normally and reports a full disk on writing.
  EXPECT_EQ(failure_of([] { store_file_bytes("/dev/full", std::vector<std::uint8_t>(10, 0)); }),
            "failed to write to file!");
}

}  // namespace
