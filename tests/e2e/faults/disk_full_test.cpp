// The disk full while the unit writes its logs and receives files: /tmp,
// where the test keeps the unit's state and the unit its received files,
// is a small file system of its own (in a mount namespace private to the
// test), filled to the last block. The unit runs on; an upload is refused
// with its reason; events and tracking records that could not be written
// are said once there is room again, the events themselves kept in order;
// nothing written before is damaged.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "common/posix/error.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/stream_client.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;

// /tmp as a file system of size bytes, for this test process and what it
// starts. A checkout or build that itself lives under /tmp (a clone made
// there) is bound back into the new /tmp from the old one, on its own file
// system, so that the scripts and programs the unit needs stay in place.
void small_tmp(const std::string& size) {
  posix::check(::unshare(CLONE_NEWNS));
  posix::check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr));
  const int old_tmp = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
  posix::check(old_tmp);
  posix::check(::mount("tarv-test-tmp", "/tmp", "tmpfs", 0, ("size=" + size).c_str()));
  for (const std::filesystem::path tree : {TARV_SOURCE_DIR, TARVD_PATH}) {
    const std::filesystem::path inside = tree.lexically_relative("/tmp");
    if (inside.empty() || *inside.begin() == "..") continue;
    const std::filesystem::path top = std::filesystem::path("/tmp") / *inside.begin();
    if (std::filesystem::exists(top)) continue;  // bound already
    std::filesystem::create_directory(top);
    const std::string from = "/proc/self/fd/" + std::to_string(old_tmp) + "/" + inside.begin()->string();
    posix::check(::mount(from.c_str(), top.c_str(), nullptr, MS_BIND | MS_REC, nullptr));
  }
  ::close(old_tmp);
}

// Writes until the file system takes no more.
void fill(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
  }
  std::fclose(file);
}

void set_shoreline(const unit& u, double km) {
  kvnd::multicommand::transaction t(u.address(), 3, 1000ms, code::set_default_shoreline_distance);
  t.payload().write<double>(km);
  t.send();
  ASSERT_TRUE(t.has_result());
}

std::uint32_t tracking_count(unit& u) {
  const bytes result = u.call(code::read_tracking_records, hex("FF FF FF FF FF FF FF FF"));
  io::packet::input_stream in(result.data(), result.size());
  if (in.read<std::uint8_t>() != 0) throw std::runtime_error("read refused");
  in.skip(4);
  return in.read<std::uint32_t>();
}

TEST(disk_full, the_unit_runs_on_refuses_what_it_cannot_keep_and_says_what_it_lost) {
  small_tmp("4m");
  unit_options options;
  options.defaults = {"TRACKING-PERIOD=0"};
  unit u(options);
  // The first tracking record comes ten seconds after the start; from then
  // on they follow one another.
  ASSERT_TRUE(eventually([&] { return tracking_count(u) > 0; }, 15s));

  const std::string filler = "/tmp/filler";
  fill(filler);
  constexpr int events = 100;  // more than the ring file's last block holds
  for (int n = 1; n <= events; ++n) ASSERT_NO_FATAL_FAILURE(set_shoreline(u, n));

  stream_client client(u.address());
  client.send(hex("01") + stream_client::with_length("modem-config-5"));
  ASSERT_EQ(client.read_status(), 2);
  const std::string config = "#ModemType:1\n" + std::string(60000, '#') + "\n";
  client.send(stream_client::u32(config.size()) + text(config));
  EXPECT_EQ(client.read_status(), 0) << "the upload is refused";
  EXPECT_EQ(client.read_error(), "No space left on device (28)");
  EXPECT_FALSE(std::filesystem::exists(u.state().file("db/modem-config-5")));
  EXPECT_FALSE(u.wait_exit(0ms)) << "the unit ended";

  std::filesystem::remove(filler);
  set_shoreline(u, events + 1);
  // What the unit kept comes out in order, and what it could not write is
  // said.
  std::vector<std::string> texts;
  ASSERT_TRUE(eventually(
      [&] {
        texts = u.event_texts();
        return std::count_if(texts.begin(), texts.end(),
                             [](const std::string& t) { return t.starts_with("Tracking log written again, "); }) == 1;
      },
      10s))
      << testing::PrintToString(texts);
  std::vector<int> numbers;
  for (const std::string& t : texts) {
    if (t.starts_with("Default shoreline set to ")) numbers.push_back(std::stoi(t.substr(25)));
  }
  std::vector<int> expected;
  for (int n = 1; n <= events + 1; ++n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
  EXPECT_THAT(texts, Contains("Upload of \"modem-config-5\" not applied: No space left on device (28)"));
  EXPECT_THAT(texts, Contains("Tracking log not written: No space left on device (28)"));
  EXPECT_THAT(texts, Contains(testing::StartsWith("Event log not written for a while (No space left on device (28))")));
  EXPECT_GT(tracking_count(u), 0u);
  EXPECT_FALSE(u.wait_exit(0ms)) << "the unit ended";
}

}  // namespace
