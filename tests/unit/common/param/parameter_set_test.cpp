// Parameter sets and parameter files: the reading rules, entry states,
// inheritance, typed values and the written form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "common/param/errors.h"
#include "common/param/parameter_set.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kvnd::parameter_set;
using kvnd::param::entry_state;

using tarv::testing::scratch_dir;

using tarv::testing::read_file;
using entry_list = std::vector<std::tuple<std::string, unsigned, std::string>>;

// Keeps the order in which for_each visits, so comparing two lists checks sorting too. The entry
// state is left out: sets with different histories compare equal when names, indexes and values
// agree.
entry_list entries_of(const parameter_set& set) {
  entry_list result;
  set.for_each(
      [&](const std::string& name, const kvnd::param::entry& e) { result.emplace_back(name, e.index, e.value); });
  return result;
}

// The content reaches the file as spelled here, line endings included; expected is in the order of
// the set, not of the file.
struct reading_case {
  const char* name;
  std::string content;
  entry_list expected;
};

class reading : public testing::TestWithParam<reading_case> {};

TEST_P(reading, file_content_gives_entries) {
  scratch_dir dir;
  parameter_set set;
  ASSERT_TRUE(set.read_file(dir.write("p.conf", GetParam().content)));
  EXPECT_EQ(entries_of(set), GetParam().expected);
}

// With "L#0=" in front the line has 604 characters, well past the 511 that are read.
const std::string long_value(600, 'v');

// The two length cases sit on either side of the limit: "A#0=" and 507 characters make exactly
// 511, and the next line is still read. The longer line keeps the same 507 characters of its
// value, but B#0 after it is lost. Entries with equal names stay in file order even when their
// indexes descend, as A#1 before A#0 shows.
INSTANTIATE_TEST_SUITE_P(
    parameter_file, reading,
    testing::Values(
        reading_case{"carriage_return_is_not_part_of_the_value", "TICK-DELAY#0=5\r\n", {{"TICK-DELAY", 0, "5"}}},
        reading_case{"blanks_before_name_and_after_equals_are_dropped",
                     "  \tNAME#1=   value with blanks  \n",
                     {{"NAME", 1, "value with blanks  "}}},
        reading_case{"blank_before_equals_does_not_disturb_the_index", "NAME#12 =x\n", {{"NAME", 12, "x"}}},
        reading_case{"blanks_before_hash_belong_to_the_name", "NAME #2=x\n", {{"NAME ", 2, "x"}}},
        reading_case{"no_index_digits_give_zero", "NAME#=x\n", {{"NAME", 0, "x"}}},
        reading_case{"comments_header_and_empty_lines_are_ignored",
                     "# ParamFile (TARV:1.5.1.1)\r\n\r\n   # comment\n\nA#0=1\n",
                     {{"A", 0, "1"}}},
        reading_case{"lines_without_hash_or_equals_are_ignored", "JUNK\nNAME#3\nB#0=2\n", {{"B", 0, "2"}}},
        reading_case{"value_ends_at_first_unprintable", "A#0=ab\tcd\n", {{"A", 0, "ab"}}},
        reading_case{"empty_value", "A#0=\r\n", {{"A", 0, ""}}},
        reading_case{"last_line_without_newline", "A#0=1\nB#0=2", {{"A", 0, "1"}, {"B", 0, "2"}}},
        reading_case{"sorted_by_name_equal_names_in_file_order",
                     "B#0=1\nA#1=x\nA#0=y\n",
                     {{"A", 1, "x"}, {"A", 0, "y"}, {"B", 0, "1"}}},
        reading_case{"later_line_updates_earlier_entry", "A#0=1\nA#0=2\n", {{"A", 0, "2"}}},
        reading_case{"line_of_511_characters_is_read_whole",
                     "A#0=" + std::string(507, 'v') + "\nB#0=2\n",
                     {{"A", 0, std::string(507, 'v')}, {"B", 0, "2"}}},
        reading_case{"longer_line_is_cut_at_511_and_ends_the_reading",
                     "A#0=1\nL#0=" + long_value + "\nB#0=2\n",
                     {{"A", 0, "1"}, {"L", 0, std::string(507, 'v')}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both directions report failure by returning false, not by throwing, so a caller has to look at
// the result.
TEST(parameter_file, missing_file_is_reported) {
  parameter_set set;
  EXPECT_FALSE(set.read_file("/nonexistent/tarv.conf"));
  EXPECT_FALSE(set.write_file("/nonexistent/dir/tarv.conf"));
}

TEST(parameter_file, written_form_and_round_trip) {
  scratch_dir dir;
  parameter_set set;
  set.set("TICK-DELAY", 0, "5");
  set.set("A", 1, "x y");
  set.put_ipv4("MODEM-IP", net::ipv4(192, 168, 0, 1));
  ASSERT_TRUE(set.write_file(dir.file("p.conf")));
  // The entries were set in another order; the file has them sorted by name, after the header and
  // with \r\n line ends.
  EXPECT_EQ(read_file(dir.file("p.conf")),
            "# ParamFile (TARV:1.5.1.1)\r\nA#1=x y\r\nMODEM-IP#0=192.168.0.1\r\nTICK-DELAY#0=5\r\n");

  parameter_set back;
  ASSERT_TRUE(back.read_file(dir.file("p.conf")));
  EXPECT_EQ(entries_of(back), entries_of(set));
  EXPECT_EQ(back.get_ipv4("MODEM-IP"), net::ipv4(192, 168, 0, 1));

  // Writing what was read must give the same bytes, so loading and saving a file without edits
  // leaves its content alone.
  ASSERT_TRUE(back.write_file(dir.file("again.conf")));
  EXPECT_EQ(read_file(dir.file("again.conf")), read_file(dir.file("p.conf")));
  // file("") names the directory itself, and the distance counts what is in it: p.conf and
  // again.conf.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 2)
      << "a temporary file was left behind";
}

// After clear() the entry is still in the set, marked removed, so the writer has to skip it by its
// state; only the header is left.
TEST(parameter_file, removed_entries_are_not_written) {
  scratch_dir dir;
  parameter_set set;
  set.set("A", 0, "1");
  set.clear();
  ASSERT_TRUE(set.write_file(dir.file("p.conf")));
  EXPECT_EQ(read_file(dir.file("p.conf")), "# ParamFile (TARV:1.5.1.1)\r\n");
}

// clear() marks entries instead of erasing them, so that a following set() can compare with the
// old value. Refilling a set after clear() thus tells kept, changed and removed entries apart.
TEST(parameter_set, entry_states_follow_set_and_clear) {
  parameter_set set;
  set.set("A", 0, "1");
  EXPECT_EQ(set.find("A", 0)->state, entry_state::added);
  // Setting the same value again must not turn a new entry into a kept or changed one.
  set.set("A", 0, "1");
  EXPECT_EQ(set.find("A", 0)->state, entry_state::added);
  set.set("A", 0, "2");
  EXPECT_EQ(set.find("A", 0)->state, entry_state::changed);
  set.clear();
  EXPECT_EQ(set.find("A", 0)->state, entry_state::removed);
  EXPECT_EQ(set.get_text("A"), "2") << "removed entries still answer lookups";
  // The removed entry still holds "2", so the same value brings it back as kept; the "3" set after
  // the next clear() differs and gives changed.
  set.set("A", 0, "2");
  EXPECT_EQ(set.find("A", 0)->state, entry_state::kept);
  set.clear();
  set.set("A", 0, "3");
  EXPECT_EQ(set.find("A", 0)->state, entry_state::changed);
  // The first call marks the entry removed, the second drops what was already marked. Only then
  // does find() give null and the set count as empty.
  set.clear();
  set.clear();
  EXPECT_EQ(set.find("A", 0), nullptr);
  EXPECT_TRUE(set.empty());
}

TEST(parameter_set, lookups_fall_back_along_the_chain) {
  // A set is given a pointer to its parent, so the parent is declared first and, as locals are
  // destroyed in reverse order, outlives the sets that refer to it.
  parameter_set root, defaults(&root), active(&defaults);
  root.set("ROOT-ONLY", 0, "r");
  defaults.set("SHARED", 0, "default");
  active.set("SHARED", 0, "active");
  EXPECT_EQ(active.get_text("ROOT-ONLY"), "r");
  EXPECT_EQ(active.get_text("SHARED"), "active");
  EXPECT_EQ(defaults.get_text("SHARED"), "default");
  try {
    // SHARED exists in two sets of the chain, but only with index 0. The index is part of the key,
    // so no set answers, and the message gives the name without the index.
    active.get_text("SHARED", 1);
    FAIL() << "absent parameter found";
  } catch (const kvnd::param::not_found& e) {
    EXPECT_STREQ(e.what(), "parameter not found (SHARED)");
  }
}

// Leading blanks before a number are skipped. For booleans "True" and "t" are true, while "yes"
// reads as false without an error, so an unknown word does not show up as a failure.
TEST(parameter_set, typed_reads) {
  parameter_set set;
  set.set("INT", 0, "  -42");
  set.set("BOOL", 0, "True");
  set.set("BOOL", 1, "yes");
  set.set("BOOL", 2, "t");
  set.set("REAL", 0, "1.5e3");
  set.set("IP", 0, "10.0.0.254");
  set.set("ONOFF", 0, "enabled");
  EXPECT_EQ(set.get_int("INT"), -42);
  EXPECT_TRUE(set.get_bool("BOOL", 0));
  EXPECT_FALSE(set.get_bool("BOOL", 1));
  EXPECT_TRUE(set.get_bool("BOOL", 2));
  EXPECT_DOUBLE_EQ(set.get_real("REAL"), 1500.0);
  EXPECT_EQ(set.get_ipv4("IP"), net::ipv4(10, 0, 0, 254));
  EXPECT_EQ(set.get_enum("ONOFF", kvnd::param::on_off), 1);
}

// The active set is empty, so 2.5 and 7 come from its parent and win over the built-in values. The
// built-in value stands in for an absent entry only: text that does not convert still throws, so a
// mistyped setting is not silently replaced.
TEST(parameter_set, built_in_defaults_apply_only_where_no_set_of_the_chain_has_the_entry) {
  parameter_set defaults, active(&defaults);
  defaults.set("REAL", 0, "2.5");
  defaults.set("INT", 0, "7");
  defaults.set("BAD", 0, "x");
  EXPECT_EQ(active.get_real_or("REAL", 9.0), 2.5);
  EXPECT_EQ(active.get_real_or("ABSENT", 9.0), 9.0);
  EXPECT_EQ(active.get_real_or("REAL", 9.0, 1), 9.0) << "another index is another entry";
  EXPECT_EQ(active.get_int_or("INT", 3), 7);
  EXPECT_EQ(active.get_int_or("ABSENT", 3), 3);
  EXPECT_THROW(active.get_real_or("BAD", 9.0), kvnd::param::read_value_error) << "present but not a number";
}

TEST(parameter_set, conversion_failures_name_the_parameter) {
  parameter_set set;
  set.set("INT", 3, "abc");
  set.set("IP", 0, "10.0.0");
  set.set("REAL", 0, "x");
  // Enumeration names are matched by case: "enabled" is accepted in typed_reads, "Enabled" is not.
  set.set("ONOFF", 0, "Enabled");
  // All digits, but beyond 2147483647: the conversion must refuse a number out of range instead of
  // wrapping it.
  set.set("BIG", 0, "99999999999");
  // Index 3 shows that the message carries the index really asked for. Only its beginning is
  // compared; the reason after it is left open.
  EXPECT_THAT([&] { set.get_int("INT", 3); }, testing::ThrowsMessage<kvnd::param::read_value_error>(testing::StartsWith(
                                                  "Failed to read parameter 'INT#3' with error: ")));
  EXPECT_THROW(set.get_ipv4("IP"), kvnd::param::read_value_error);
  EXPECT_THROW(set.get_real("REAL"), kvnd::param::read_value_error);
  EXPECT_THROW(set.get_int("BIG"), kvnd::param::read_value_error);
  EXPECT_THAT([&] { set.get_enum("ONOFF", kvnd::param::on_off); },
              testing::ThrowsMessage<kvnd::param::read_value_error>(
                  testing::StrEq("Failed to read parameter 'ONOFF#0' with error: bad enumeration value 'Enabled'")));
}

TEST(parameter_set, typed_writes) {
  parameter_set set;
  set.put_int("INT", -7);
  set.put_bool("BOOL", true);
  set.put_bool("BOOL", false, 1);
  set.put_real("REAL", 0.1);
  // Reals are written with six significant digits, so 1234567 becomes 1.23457e+06, and reading
  // that text back gives 1234570.
  set.put_real("REAL", 1234567.0, 1);
  set.put_enum("ONOFF", 0, kvnd::param::on_off);
  // 5 has no name in on_off. The write does not throw but stores the text "invalid".
  set.put_enum("ONOFF", 5, kvnd::param::on_off, 1);
  EXPECT_EQ(set.get_text("INT"), "-7");
  EXPECT_EQ(set.get_text("BOOL"), "true");
  EXPECT_EQ(set.get_text("BOOL", 1), "false");
  EXPECT_EQ(set.get_text("REAL"), "0.1");
  EXPECT_EQ(set.get_text("REAL", 1), "1.23457e+06");
  EXPECT_EQ(set.get_text("ONOFF"), "disabled");
  EXPECT_EQ(set.get_text("ONOFF", 1), "invalid");
}

}  // namespace
