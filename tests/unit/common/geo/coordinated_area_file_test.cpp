// Coordinated areas files: every header form and version against its bytes,
// both ways, and the rejections of data that ends early or announces more
// than it holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/io/error.h"
#include "tests/support/bytes.h"

namespace {

using kvnd::geo::area_header;
using kvnd::geo::coordinated_area_file;
using kvnd::geo::coordinated_area_record;
using kvnd::geo::read_coordinated_area_file;
using kvnd::geo::write_coordinated_area_file;
using tarv::testing::bytes;
using tarv::testing::hex;
using tarv::testing::operator+;

// Pins the byte layout of coordinated areas files by passing one sample of two areas through the
// writer and the reader. Each form_case joins its header bytes to one of two shared bodies, and
// the three parameterised tests run over every form: writing, reading back, and reading each
// shortened copy. Version 0 loses the distance on the way, so a case states separately what must
// be read back. The remaining tests cover the empty file, a trailing byte, counts far larger than
// the data, and the header reader by itself.
const std::vector<coordinated_area_record> sample = {
    {3, 0, 0x1234, 5.0, {{10, 20}, {30, 40}, {50, 60}}},
    {4, 1, 0, 0.0, {}},
};

// Version 0 has no distances.
const std::vector<coordinated_area_record> sample_without_distance = {
    {3, 0, 0x1234, 0.0, {{10, 20}, {30, 40}, {50, 60}}},
    {4, 1, 0, 0.0, {}},
};

// All values are little-endian. After the area count 2, the first area reads 3, 0, 0x1234 (bytes
// 34 12), then 5.0 as an eight-byte double, a point count of 3 and two four-byte integers for each
// point: 0A is 10, 14 is 20. The second area has no points and ends at its zero count.
const bytes body_with_distance =
    hex("02 00 00 00"
        " 03 00 00 00 00 34 12  00 00 00 00 00 00 14 40"
        " 03 00 00 00 0A 00 00 00 14 00 00 00 1E 00 00 00 28 00 00 00 32 00 00 00 3C 00 00 00"
        " 04 00 00 00 01 00 00  00 00 00 00 00 00 00 00  00 00 00 00");

// The same two areas without the eight distance bytes each, so 50 bytes in place of 66.
const bytes body_without_distance =
    hex("02 00 00 00"
        " 03 00 00 00 00 34 12"
        " 03 00 00 00 0A 00 00 00 14 00 00 00 1E 00 00 00 28 00 00 00 32 00 00 00 3C 00 00 00"
        " 04 00 00 00 01 00 00  00 00 00 00");

struct form_case {
  const char* name;
  area_header header;
  std::uint8_t version;
  bytes file;
  std::vector<coordinated_area_record> read_back;
};

class forms : public testing::TestWithParam<form_case> {};

TEST_P(forms, writer_gives_the_bytes) {
  const form_case& c = GetParam();
  // The sample with distance 5.0 is given for every form, so the version 0 cases also check that
  // the writer drops it. Comparing hex text makes a failure readable.
  EXPECT_EQ(tarv::testing::to_hex(write_coordinated_area_file({c.header, c.version, sample})),
            tarv::testing::to_hex(c.file));
}

TEST_P(forms, reader_gives_header_version_and_areas) {
  const form_case& c = GetParam();
  const coordinated_area_file file = read_coordinated_area_file(c.file);
  EXPECT_EQ(file.header, c.header);
  EXPECT_EQ(file.version, c.version);
  EXPECT_EQ(file.areas, c.read_back);
}

TEST_P(forms, data_cut_anywhere_underflows) {
  const bytes& whole = GetParam().file;
  // Stops one short of the full size, since the whole file must read. Even a cut exactly between
  // the two areas fails, because the count at the front still announces a second one.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_THROW(read_coordinated_area_file(cut), io::underflow) << "cut at " << length;
  }
}

// Version 7 shows that distances are absent in version 0 alone and not merely present in version
// 1. A file without a header is read as version 0. The names become part of the test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    coordinated_area_file, forms,
    testing::Values(form_case{"cam_1", area_header::cam, 1, hex("43 41 4D 01") + body_with_distance, sample},
                    form_case{"cam_0", area_header::cam, 0, hex("43 41 4D 00") + body_without_distance,
                              sample_without_distance},
                    form_case{"cam_later_version_has_distances", area_header::cam, 7,
                              hex("43 41 4D 07") + body_with_distance, sample},
                    form_case{"legacy_1", area_header::legacy, 1, hex("00 6D 61 63 01") + body_with_distance, sample},
                    form_case{"legacy_0", area_header::legacy, 0, hex("00 6D 61 63 00") + body_without_distance,
                              sample_without_distance},
                    form_case{"headerless", area_header::none, 0, body_without_distance, sample_without_distance}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(coordinated_area_file, empty_file_of_the_current_form) {
  EXPECT_EQ(write_coordinated_area_file({}), hex("43 41 4D 01 00 00 00 00"));
}

TEST(coordinated_area_file, factory_reset_form_reads_as_empty) {
  // One byte longer than the empty file the writer gives; the reader must accept what is left over
  // after the last area.
  const auto file = read_coordinated_area_file(hex("43 41 4D 01 00 00 00 00 00"));
  EXPECT_EQ(file.version, 1);
  EXPECT_TRUE(file.areas.empty());
}

TEST(coordinated_area_file, counts_beyond_the_data_underflow_before_allocating) {
  // In turn: an area count of 0xFFFFFFFF, a single area whose point count is 0xFFFFFFFF, and a
  // headerless file with the count 0x7FFFFFFF. A reader that reserved memory first could fail with
  // an allocation error, which is not the underflow expected here.
  const char* files[] = {
      "43 41 4D 01 FF FF FF FF",
      "43 41 4D 01 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 FF FF FF FF",
      "FF FF FF 7F",
  };
  for (const char* file : files) EXPECT_THROW(read_coordinated_area_file(hex(file)), io::underflow) << file;
}

TEST(coordinated_area_file, header_reader_leaves_a_headerless_stream_in_place) {
  const bytes file = body_without_distance;
  io::little_endian::input_stream in(file);
  const auto header = kvnd::geo::read_coordinated_area_header(in);
  EXPECT_EQ(header.header, area_header::none);
  EXPECT_EQ(header.version, 0);
  // The first bytes of a headerless file are already its area count, so whatever was examined in
  // search of a header must still be unread.
  EXPECT_EQ(in.remaining(), file.size());
}

}  // namespace
