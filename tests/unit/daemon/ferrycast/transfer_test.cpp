// get_file and put_file of both generations against the modem simulator, a
// separate process on a network of its own (10.78.0.2), over real UDP: byte
// for byte, lossless and with data packets lost on the way, and against a
// modem that refuses or does not answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ferrycast/v2/client_error.h"
#include "daemon/ferrycast/transfer.h"
#include "tests/support/modem_sim.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace fc = kvnd::ferrycast;
using bytes = std::vector<std::uint8_t>;

constexpr unsigned older = 0;  // version 1 of the protocol
constexpr unsigned newer = 1;  // version 2

bytes random_bytes(std::size_t size) {
  std::mt19937 generator(static_cast<unsigned>(size));
  bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(generator());
  return data;
}

bytes stored(const scratch_dir& store, const std::string& name) {
  const std::string text = read_file(store.file(name));
  return bytes(text.begin(), text.end());
}

// Short waits keep failing cases quick; rates stay the protocol's.
fc::client_settings quick() {
  fc::client_settings s;
  s.v1.wait = 500ms;
  s.v1.settle = 20ms;
  s.v2.wait = 500ms;
  return s;
}

// One simulator per generation for the whole suite: an MDX50 speaks
// version 2, an MDX30 version 1.
class transfer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    mdx50_store = new scratch_dir;
    mdx50 = new modem_sim({"--model", "MDX50", "--store", mdx50_store->path().string()});
  }
  static void TearDownTestSuite() {
    delete mdx50;
    delete mdx50_store;
  }
  void SetUp() override { mdx50->set("loss", "0"); }

  static inline scratch_dir* mdx50_store = nullptr;
  static inline modem_sim* mdx50 = nullptr;
};

struct sized {
  std::size_t size;
  unsigned loss;  // percent of data packets lost each way
};

std::string describe(const testing::TestParamInfo<sized>& info) {
  return std::to_string(info.param.size) + "_bytes_" + std::to_string(info.param.loss) + "_percent_lost";
}

const sized cases[] = {{1, 0}, {1023, 0}, {1024, 0}, {1025, 0}, {65000, 0}, {65000, 10}, {65000, 30}};

class version_2 : public transfer, public testing::WithParamInterface<sized> {};

TEST_P(version_2, put_then_get_round_trips_byte_for_byte) {
  mdx50->set("loss", std::to_string(GetParam().loss));
  const std::string name = "blob-" + std::to_string(GetParam().size);
  const bytes data = random_bytes(GetParam().size);

  fc::put_file(newer, modem_sim::address, name, data, quick());
  EXPECT_EQ(stored(*mdx50_store, name), data);

  bytes back(70000, 0xEE);
  const std::size_t size = fc::get_file(newer, modem_sim::address, name, back, quick());
  ASSERT_EQ(size, data.size());
  back.resize(size);
  EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(sizes_and_losses, version_2, testing::ValuesIn(cases), describe);

class version_1 : public testing::TestWithParam<sized> {
 protected:
  static void SetUpTestSuite() {
    store = new scratch_dir;
    mdx30 = new modem_sim({"--model", "MDX30", "--store", store->path().string()});
  }
  static void TearDownTestSuite() {
    delete mdx30;
    delete store;
  }
  static inline scratch_dir* store = nullptr;
  static inline modem_sim* mdx30 = nullptr;
};

// The older generation names no file: what is put becomes the modem's
// configuration, which is what a get fetches.
TEST_P(version_1, put_then_get_round_trips_byte_for_byte) {
  mdx30->set("loss", std::to_string(GetParam().loss));
  const bytes data = random_bytes(GetParam().size);

  fc::put_file(older, modem_sim::address, "config-both", data, quick());
  EXPECT_EQ(stored(*store, "config-both"), data);

  bytes back(70000, 0xEE);
  const std::size_t size = fc::get_file(older, modem_sim::address, "config-active", back, quick());
  ASSERT_EQ(size, data.size());
  back.resize(size);
  EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(sizes_and_losses, version_1, testing::ValuesIn(cases), describe);

TEST_F(transfer, get_of_a_file_larger_than_the_buffer_fails) {
  const bytes data = random_bytes(3000);
  fc::put_file(newer, modem_sim::address, "large", data, quick());
  bytes small(2999);
  try {
    fc::get_file(newer, modem_sim::address, "large", small, quick());
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "insufficient storage!");
  }
}

TEST_F(transfer, unknown_version_is_refused) {
  bytes buffer(10);
  try {
    fc::get_file(2, modem_sim::address, "config-active", buffer, quick());
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unknown ferrycast version requested");
  }
  EXPECT_THROW(fc::put_file(7, modem_sim::address, "x", buffer, quick()), std::runtime_error);
}

// The modem's refusal of a get comes back as the command protocol's error
// result, whose length is not that of a get result.
TEST_F(transfer, refused_get_is_a_size_error_of_the_open) {
  bytes buffer(100);
  try {
    fc::get_file(newer, modem_sim::address, "no-such-file", buffer, quick());
    FAIL() << "no failure";
  } catch (const fc::v2::client::error& e) {
    const std::string text = "unexpected: no content available";
    EXPECT_EQ(e.major_code(), 8u);
    EXPECT_EQ(e.minor_code(), 24u);
    EXPECT_EQ(e.value(), 1 + text.size());
    EXPECT_STREQ(e.what(), ("ferry cast error (InitializeRsp, Size, " + std::to_string(1 + text.size()) + ")").c_str());
  }
}

TEST_F(transfer, refused_put_carries_the_modems_text) {
  const bytes data = random_bytes(10);
  try {
    fc::put_file(newer, modem_sim::address, "../escape", data, quick());
    FAIL() << "no failure";
  } catch (const fc::v2::client::mcm_error& e) {
    EXPECT_EQ(e.status(), 0x81);
    EXPECT_STREQ(e.what(), "No storage");
  }
}

TEST_F(transfer, silent_modem_exhausts_the_open_retries) {
  mdx50->set("silent", "1");
  struct speak_again {
    ~speak_again() { mdx50->set("silent", "0"); }
  } restore;
  bytes buffer(100);
  try {
    fc::get_file(newer, modem_sim::address, "config-active", buffer, quick());
    FAIL() << "no failure";
  } catch (const fc::v2::client::error& e) {
    EXPECT_STREQ(e.what(), "ferry cast error (InitializeRsp, RetriesExhausted, 3)");
  }
}

TEST_F(transfer, late_answer_counts_as_none_but_one_in_time_is_taken) {
  struct on_time {
    ~on_time() { mdx50->set("late", "0"); }
  } restore;
  mdx50->set("late", "2000");  // after every attempt has given up
  bytes buffer(1000);
  EXPECT_THROW(fc::get_file(newer, modem_sim::address, "config-active", buffer, quick()), fc::v2::client::error);
  mdx50->set("late", "100");
  EXPECT_GT(fc::get_file(newer, modem_sim::address, "config-active", buffer, quick()), 0u);
}

}  // namespace
