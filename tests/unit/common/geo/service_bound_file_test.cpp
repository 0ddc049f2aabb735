// Service bound files: every layout against its bytes, both ways, and the
// rejections: a later "SBM" version, data that ends early, counts the data
// cannot hold.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/geo/service_bound_file.h"
#include "common/io/error.h"
#include "tests/support/bytes.h"

namespace {

using kvnd::geo::bound_layout;
using kvnd::geo::bound_record;
using kvnd::geo::read_service_bound_file;
using kvnd::geo::write_service_bound_file;
using tarv::testing::bytes;
using tarv::testing::hex;
using tarv::testing::operator+;

// The first record fills every field, including a negative coordinate; the second has only its id,
// so empty names and zero counts are written and read as well.
const std::vector<bound_record> sample = {
    {7, "north", {{1, -2}, {3, 4}}, {{2048000, {0xCA, 0x01, 0x04, 0x06}}}},
    {9, "", {}, {}},
};

// What the plain layouts keep of the sample.
const std::vector<bound_record> sample_plain = {
    {0, "", {{1, -2}, {3, 4}}, {}},
    {0, "", {}, {}},
};

// Numbers are little-endian 32-bit: -2 is FE FF FF FF, and 2048000 is 0x001F4000, hence 00 40 1F
// 00. The record count comes first, then per record the id, the name length with its characters,
// the vertex count with x and y pairs, and the switching count with eight bytes an entry. The
// second record shrinks to its id and three zero counts.
const bytes extended_body =
    hex("02 00 00 00"
        " 07 00 00 00  05 00 00 00  6E 6F 72 74 68"
        " 02 00 00 00  01 00 00 00 FE FF FF FF  03 00 00 00 04 00 00 00"
        " 01 00 00 00  00 40 1F 00 CA 01 04 06"
        " 09 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");

// Without ids, names and switching entries, a record is its vertex count and pairs, so the second
// one is a single zero count.
const bytes plain_body =
    hex("02 00 00 00"
        " 02 00 00 00  01 00 00 00 FE FF FF FF  03 00 00 00 04 00 00 00"
        " 00 00 00 00");

struct layout_case {
  const char* name;
  bound_layout layout;
  bytes file;
  std::vector<bound_record> read_back;
};

class layouts : public testing::TestWithParam<layout_case> {};

// The writer gets the full sample even for the plain layouts, so this also checks that fields the
// layout cannot hold are dropped rather than refused.
TEST_P(layouts, writer_gives_the_bytes) {
  EXPECT_EQ(tarv::testing::to_hex(write_service_bound_file(sample, GetParam().layout)),
            tarv::testing::to_hex(GetParam().file));
}

TEST_P(layouts, reader_gives_the_layout_and_records) {
  const auto file = read_service_bound_file(GetParam().file);
  EXPECT_EQ(file.layout, GetParam().layout);
  EXPECT_EQ(file.bounds, GetParam().read_back);
}

// Both bodies end in a count, so even the loss of the last byte must be noticed. Cuts shorter than
// four bytes stop inside the header, or inside the polygon count of the headerless layout.
TEST_P(layouts, data_cut_anywhere_underflows) {
  const bytes& whole = GetParam().file;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_THROW(read_service_bound_file(cut), io::underflow) << "cut at " << length;
  }
}

// The headerless case is the sbm_0 file less its first four bytes: the reader must take a first
// word of 02 00 00 00 as a polygon count, not as an unknown header.
INSTANTIATE_TEST_SUITE_P(
    service_bound_file, layouts,
    testing::Values(layout_case{"sbm_1", bound_layout::sbm_1, hex("53 42 4D 01") + extended_body, sample},
                    layout_case{"magic", bound_layout::magic, hex("10 32 54 76") + extended_body, sample},
                    layout_case{"sbm_0", bound_layout::sbm_0, hex("53 42 4D 00") + plain_body, sample_plain},
                    layout_case{"headerless", bound_layout::headerless, plain_body, sample_plain}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(service_bound_file, empty_list_in_the_editor_form) {
  EXPECT_EQ(write_service_bound_file({}), hex("53 42 4D 01 00 00 00 00"));
  EXPECT_TRUE(read_service_bound_file(hex("53 42 4D 01 00 00 00 00")).bounds.empty());
}

TEST(service_bound_file, later_sbm_versions_are_rejected) {
  for (const char* version : {"02", "FF"}) {
    try {
      // A zero count follows the version, so the file is complete apart from its fourth byte and
      // nothing but the version can cause the refusal.
      read_service_bound_file(hex(std::string("53 42 4D ") + version + " 00 00 00 00"));
      ADD_FAILURE() << "version " << version << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unexpected service bound file format");
    }
  }
}

TEST(service_bound_file, counts_beyond_the_data_underflow_before_allocating) {
  // Up to its last four bytes a file here is well formed, so the reader arrives at the huge count
  // named beside it. Reserving memory for that count first could end in an allocation error, which
  // EXPECT_THROW would not accept in place of io::underflow.
  const char* files[] = {
      "53 42 4D 01 FF FF FF FF",                                                  // polygons
      "53 42 4D 01 01 00 00 00 01 00 00 00 FF FF FF FF",                          // name length
      "53 42 4D 01 01 00 00 00 01 00 00 00 00 00 00 00 FF FF FF FF",              // vertices
      "53 42 4D 01 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF",  // switching
      "FF FF FF 7F",                                                              // headerless polygons
  };
  for (const char* file : files) EXPECT_THROW(read_service_bound_file(hex(file)), io::underflow) << file;
}

TEST(service_bound_file, bytes_after_the_last_record_are_ignored) {
  EXPECT_EQ(read_service_bound_file(hex("53 42 4D 01") + extended_body + hex("00 11")).bounds, sample);
}

}  // namespace
