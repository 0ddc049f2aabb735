// Modem configuration files, the merge into the modem's own configuration,
// hexadecimal extras and the poll record.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/posix/error.h"
#include "daemon/handoff/modem_config_file.h"
#include "daemon/handoff/modem_config_merge.h"
#include "daemon/handoff/poll_record.h"
#include "tests/support/scratch_dir.h"

namespace {

using kvnd::modem_setting;
using kvnd::registration_extra;
using tarv::testing::scratch_dir;

TEST(modem_config_file, chunks_of_the_model_and_the_converter_in_file_order) {
  scratch_dir dir;
  const std::string path = dir.write("modem-config-4",
                                     "ignored=before any chunk\n"
                                     "#ModemType: -1\n"
                                     "SK_REG_EXTRA#C1 = C104F830\n"
                                     "#ModemType:1\n"
                                     "  SERVICE_AREA_ID#0 =  9  \n"
                                     "# a comment=not a setting\n"
                                     "no equals sign\n"
                                     "\n"
                                     "SK_NETWORK_ID#0=4660\n"
                                     "#ModemType:2\n"
                                     "STDMA_GROUP_ID#0=7\n"
                                     "#ModemType:1\n"
                                     "EMPTY#0=\n");
  EXPECT_THAT(
      kvnd::read_modem_config(path, kvnd::mdx50_chunk),
      testing::ElementsAre(modem_setting{"SK_REG_EXTRA#C1", "C104F830"}, modem_setting{"SERVICE_AREA_ID#0", "9"},
                           modem_setting{"SK_NETWORK_ID#0", "4660"}, modem_setting{"EMPTY#0", ""}));
  EXPECT_THAT(
      kvnd::read_modem_config(path, kvnd::mdx80_chunk),
      testing::ElementsAre(modem_setting{"SK_REG_EXTRA#C1", "C104F830"}, modem_setting{"STDMA_GROUP_ID#0", "7"}));
  EXPECT_THROW(kvnd::read_modem_config(dir.file("missing"), kvnd::mdx50_chunk), posix::error);
}

// The question is about the model's own chunk: type 1 in the file says yes to the MDX50 and no to
// the MDX80. A missing file is a plain no, so a caller may ask without looking for the file first.
TEST(modem_config_file, a_chunk_of_the_model_makes_the_area_usable) {
  scratch_dir dir;
  const std::string path = dir.write("modem-config-1", "#ModemType: 1\nA#0=1\n");
  EXPECT_TRUE(kvnd::has_modem_chunk(path, kvnd::mdx50_chunk));
  EXPECT_FALSE(kvnd::has_modem_chunk(path, kvnd::mdx80_chunk));
  EXPECT_FALSE(kvnd::has_modem_chunk(dir.file("missing"), kvnd::mdx50_chunk));
}

// The engine asks on every tick; each answer must still follow the file, as
// the directory's notifications tell of its changes: at once without a
// holdoff, and once the holdoff has passed with one.
TEST(modem_config_file, the_kept_answer_follows_the_file) {
  for (const std::chrono::microseconds holdoff : {std::chrono::microseconds(0), std::chrono::microseconds(2000)}) {
    SCOPED_TRACE(holdoff.count());
    scratch_dir dir;
    kvnd::modem_chunk_cache cache(holdoff);
    const auto after_a_change = [&] {
      if (holdoff.count() > 0) std::this_thread::sleep_for(holdoff + kvnd::modem_chunk_cache::clock_step());
    };
    const std::string path = dir.file("modem-config-1");
    EXPECT_FALSE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "missing";

    dir.write("modem-config-1", "#ModemType: 1\nA#0=1\n");
    after_a_change();
    EXPECT_TRUE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "created";
    EXPECT_TRUE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "asked again";
    EXPECT_FALSE(cache.has_chunk(path, kvnd::mdx80_chunk)) << "another model";

    // Stored anew as the unit stores uploads: a new inode, of the same size.
    std::filesystem::rename(dir.write("upload", "#ModemType: 2\nA#0=1\n"), path);
    after_a_change();
    EXPECT_TRUE(cache.has_chunk(path, kvnd::mdx80_chunk)) << "replaced";
    EXPECT_FALSE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "replaced";

    // Edited in place, same size, the times set back.
    dir.write("modem-config-1", "#ModemType: 1\nA#0=1\n");
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
    after_a_change();
    EXPECT_TRUE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "edited in place";

    std::filesystem::remove(path);
    after_a_change();
    EXPECT_FALSE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "removed";

    // The directory removed and made anew, the file in it again.
    dir.write("modem-config-1", "#ModemType: 1\nA#0=1\n");
    after_a_change();
    const std::uint64_t before = cache.generation();
    EXPECT_TRUE(cache.has_chunk(path, kvnd::mdx50_chunk));
    std::filesystem::remove_all(dir.path());
    after_a_change();
    EXPECT_FALSE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "directory removed";
    EXPECT_NE(cache.generation(), before) << "the answers kept by callers are out of date";
    std::filesystem::create_directories(dir.path());
    dir.write("modem-config-1", "#ModemType: 1\nA#0=1\n");
    after_a_change();
    EXPECT_TRUE(cache.has_chunk(path, kvnd::mdx50_chunk)) << "directory made anew";
  }
}

// A directory that does not exist yet cannot be watched: its files are
// asked about by stat() until it does.
TEST(modem_config_file, a_directory_made_later_is_followed_as_well) {
  scratch_dir dir;
  kvnd::modem_chunk_cache cache(std::chrono::microseconds(0));
  const std::string path = dir.file("later/modem-config-1");
  EXPECT_FALSE(cache.has_chunk(path, kvnd::mdx50_chunk));
  std::filesystem::create_directories(dir.file("later"));
  dir.write("later/modem-config-1", "#ModemType: 1\nA#0=1\n");
  EXPECT_TRUE(cache.has_chunk(path, kvnd::mdx50_chunk));
  dir.write("later/modem-config-1", "#ModemType: 2\nA#0=1\n");
  EXPECT_FALSE(cache.has_chunk(path, kvnd::mdx50_chunk));
}

TEST(modem_config_file, chunk_over_16383_bytes_overruns) {
  scratch_dir dir;
  // 127 lines of 128 bytes with their line ends make 16,256 bytes; one
  // more line of 127 bytes reaches 16,384.
  std::string fits = "#ModemType:0\n";
  // One K, three equal letters, '#0=', 120 times v and the line end make 1 + 3 + 3 + 120 + 1 = 128
  // bytes. The keys repeat after 26 lines, which the reading does not mind.
  for (int i = 0; i < 127; ++i) fits += "K" + std::string(3, 'a' + i % 26) + "#0=" + std::string(120, 'v') + "\n";
  // 4 + 122 + 1 = 127 bytes bring the chunk to 16,256 + 127 = 16,383, the most that still reads.
  // The 13 bytes of the '#ModemType:0' line are not counted, or this file would already be too
  // long.
  const std::string exact = fits + "L#0=" + std::string(122, 'x') + "\n";  // 16,383
  EXPECT_NO_THROW(kvnd::read_modem_config(dir.write("exact", exact), kvnd::mdx30_chunk));
  // One x more makes 16,384 bytes, the first size refused.
  const std::string over = fits + "L#0=" + std::string(123, 'x') + "\n";
  EXPECT_THAT([&] { kvnd::read_modem_config(dir.write("over", over), kvnd::mdx30_chunk); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("chunk buffer overrun")));
  // Every chunk counts, also one of another model.
  EXPECT_THROW(kvnd::read_modem_config(dir.write("other", over), kvnd::mdx50_chunk), std::runtime_error);
}

// Decoding takes digits of either case, encoding gives capitals, so text that goes both ways may
// change its case but not its bytes.
TEST(hex_bytes, both_ways) {
  EXPECT_EQ(kvnd::decode_hex("C104f830"), (std::vector<std::uint8_t>{0xC1, 0x04, 0xF8, 0x30}));
  EXPECT_EQ(kvnd::encode_hex({0xC0, 0x01, 0xAB}), "C001AB");
  // An odd number of digits, a letter past F, a blank in place of a digit, and no hexadecimal
  // digit at all: each is refused with the same text.
  for (const char* bad : {"C10", "G1", "1 ", "zz"}) {
    EXPECT_THAT([&] { kvnd::decode_hex(bad); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("bad hex byte format")))
        << bad;
  }
}

struct merge_case {
  const char* name;
  std::string fetched;
  // An empty value removes the line with that key, and adds nothing where the text has no such
  // line.
  std::vector<modem_setting> settings;
  // The first member is the start of the value by which a fetched SK_REG_EXTRA line is found,
  // whatever its index; the second is the whole new value, start included. {"C1", "C1050000"}
  // replaces C104F830, and {"C001", ""} drops C001020304.
  std::vector<registration_extra> extras;
  std::string expected;
};

class modem_config_merge : public testing::TestWithParam<merge_case> {};

TEST_P(modem_config_merge, gives_the_configuration_to_send) {
  const auto merged = kvnd::merge_modem_config(GetParam().fetched, GetParam().settings, GetParam().extras);
  EXPECT_EQ(merged.text, GetParam().expected);
  EXPECT_TRUE(merged.dropped.empty());
}

INSTANTIATE_TEST_SUITE_P(
    cases, modem_config_merge,
    testing::Values(
        merge_case{"matching_keys_take_the_new_values",
                   "# modem\nSERVICE_AREA_ID#0=3\nRX_FREQ#0=1\nOTHER#0 = kept as it was\nNOINDEX=5\n",
                   {{"SERVICE_AREA_ID#0", "9"}, {"NOINDEX", "6"}},
                   {},
                   "# modem\nSERVICE_AREA_ID#0=9\nRX_FREQ#0=1\nOTHER#0 = kept as it was\nNOINDEX=5\nNOINDEX=6\n"},
        merge_case{"settings_the_file_lacks_are_appended_unless_empty",
                   "A#0=1\n",
                   {{"B#0", "2"}, {"C#0", ""}, {"D#0", "4"}},
                   {},
                   "A#0=1\nB#0=2\nD#0=4\n"},
        merge_case{"empty_value_removes_the_line", "A#0=1\nB#0=2\n", {{"A#0", ""}}, {}, "B#0=2\n"},
        merge_case{"no_switching_table_drops_the_c001_line_and_renumbers",
                   "SK_REG_EXTRA#0=C104F830\nSK_REG_EXTRA#1=C001020304\nSK_REG_EXTRA#2=AA01\nX#0=1\n",
                   {},
                   {{"C001", ""}, {"C1", "C1050000"}},
                   "SK_REG_EXTRA#0=C1050000\nSK_REG_EXTRA#1=AA01\nX#0=1\n"},
        merge_case{"new_extras_are_appended_after_the_settings",
                   "SK_REG_EXTRA#4=AA01\nA#0=1\n",
                   {{"B#0", "2"}},
                   {{"C001", "C00101"}, {"C1", ""}},
                   "SK_REG_EXTRA#0=AA01\nA#0=1\nB#0=2\nSK_REG_EXTRA#1=C00101\n"},
        merge_case{
            "lines_without_line_end_and_carriage_returns", "A#0=1\r\nB#0=2", {{"B#0", "3"}}, {}, "A#0=1\r\nB#0=3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(modem_config_merge_limits, more_than_ten_extras_are_left_out) {
  std::string fetched;
  // i % 10 gives the eleventh line index 0 again, with the value A10. It is its place as the
  // eleventh that drops it, as the indexes are given anew anyway.
  for (int i = 0; i < 11; ++i) fetched += "SK_REG_EXTRA#" + std::to_string(i % 10) + "=A" + std::to_string(i) + "\n";
  const auto merged = kvnd::merge_modem_config(fetched, {}, {{"C2", "C200"}});
  // Fetched extras come before new ones, so A0 to A9 fill the ten places. A dropped fetched line
  // is named by its key, a dropped new extra by its start.
  EXPECT_THAT(merged.dropped, testing::ElementsAre("SK_REG_EXTRA#0=A10", "C2=C200"));
  EXPECT_EQ(merged.text.find("A10"), std::string::npos);
  EXPECT_NE(merged.text.find("SK_REG_EXTRA#9=A9\n"), std::string::npos);
}

TEST(poll_record, failures_are_reported_from_the_third_in_a_row) {
  kvnd::poll_record record;
  // The text is set before update, because update(false) decides whether it stands or is cleared.
  auto fail = [&](const char* text) {
    record.error = text;
    record.update(false);
  };
  fail("timeout");
  EXPECT_EQ(record.error, "timeout") << "a record that never succeeded reports at once";
  record.update(true);
  fail("one");
  fail("two");
  // After a success the first two failures in a row leave no text; the third lets its own stand.
  EXPECT_EQ(record.error, "");
  fail("three");
  EXPECT_EQ(record.error, "three");
  record.update(true);
  EXPECT_EQ(record.consecutive_failures, 0u);
  // The count stops at never_succeeded instead of running on, so a long outage ends in the same
  // state as a record without any success.
  for (int i = 0; i < 2000; ++i) record.update(false);
  EXPECT_EQ(record.consecutive_failures, kvnd::poll_record::never_succeeded);
}

}  // namespace
