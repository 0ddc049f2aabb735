// The service area table text: the exact form written, the rules of reading
// it back, and a round trip through a second document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/io/text_fields.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/service_area_table.h"
#include "tests/support/failure_of.h"
#include "tests/support/private_tmpdir.h"

namespace {

using editor::service_area_row;
using editor::tarv_document;
using tarv::testing::failure_of;

// Writes the service areas of one document as comma-separated lines and reads such text into a
// second document, so nothing can pass merely because the row was already there. The first row
// carries quotes, a backslash, a line break and a negative number, which exercise the escaping.
// Reading inserts row by row without undoing anything: the malformed inputs put one good row in
// front of the bad one and expect it to remain.
const service_area_row quoted{3, -45500000, 2, 1450000000, 36000000, "a \"q\" \\ it's\nx", "ACU=1\nB", 2};
// The frequency of 3000000000 does not fit a signed 32-bit number, and both texts are empty.
const service_area_row plain{8, 120000000, 1, 3000000000, 1000, "", "", 0};

// Both documents are created empty; written reads from doc and read_into_other fills the other
// one.
class table_test : public testing::Test {
 protected:
  table_test() {
    doc.create_new();
    other.create_new();
  }
  std::string written() {
    std::ostringstream out;
    editor::write_service_area_table(doc, out);
    return out.str();
  }
  void read_into_other(const std::string& text) {
    std::istringstream in(text);
    editor::read_service_area_table(other, in);
  }

  // Declared before the documents so that it is destroyed after them.
  tarv::testing::private_tmpdir tmp;
  tarv_document doc;
  tarv_document other;
};

TEST_F(table_test, empty_table_is_the_header_alone) {
  EXPECT_EQ(written(), "#sam2");
  read_into_other("#sam2");
  EXPECT_TRUE(other.read_service_areas().empty());
  // Reading a table without rows must not mark the document as changed.
  EXPECT_FALSE(other.dirty());
}

TEST_F(table_test, written_form) {
  doc.insert_service_area(quoted);
  doc.insert_service_area(plain);
  // The columns are not in the order of the struct's fields: the struct's second value comes fifth
  // and its third comes seventh, with constant zeros in columns two and six. 3000000000 is written
  // as a signed number, 3000000000 - 4294967296 = -1294967296.
  EXPECT_EQ(written(),
            "#sam2\n"
            "3,0,1450000000,36000000,-45500000,0,2,\"a \\\"q\\\" \\\\ it\\'s\\nx\",\"ACU=1\\nB\",2\n"
            "8,0,-1294967296,1000,120000000,0,1,\"\",\"\",0\n");
}

TEST_F(table_test, round_trip_keeps_every_field) {
  doc.insert_service_area(quoted);
  doc.insert_service_area(plain);
  read_into_other(written());
  // The negative number of the second row must come back as 3000000000, so the reader has to undo
  // the signed form.
  EXPECT_EQ(other.read_service_areas(), (std::vector<service_area_row>{quoted, plain}));
  EXPECT_TRUE(other.dirty());
}

// The unit's reader wants exactly "," between the fields.
TEST_F(table_test, written_lines_use_comma_separators) {
  doc.insert_service_area(quoted);
  const std::string text = written();
  // Cuts out the line after the header; the 2 accounts for the header's line end and the final
  // one.
  const std::string line = text.substr(text.find('\n') + 1, text.size() - text.find('\n') - 2);
  io::text_fields fields(line);
  for (int i = 0; i < 7; ++i) {
    fields.read_int32();
    fields.expect(',');
  }
  EXPECT_EQ(fields.read_quoted(), quoted.description);
  fields.expect(',');
  EXPECT_EQ(fields.read_quoted(), quoted.options);
  fields.expect(',');
  EXPECT_EQ(fields.read_int32(), 2);
}

TEST_F(table_test, header_is_optional_and_any_separator_will_do) {
  // The 9s stand in columns two and six, whose values are ignored on reading.
  read_into_other("5;9;100;200;-300;9;1;\"d\";\"o\";3\n");
  EXPECT_EQ(other.read_service_areas(), (std::vector<service_area_row>{{5, -300, 1, 100, 200, "d", "o", 3}}));
}

TEST_F(table_test, empty_line_or_end_of_input_ends_the_table) {
  // The older looking header is accepted as well. The empty line ends the table, so row 2 behind
  // it is not read.
  read_into_other("#sam1\n1,0,0,0,0,0,0,\"\",\"\",0\n\n2,0,0,0,0,0,0,\"\",\"\",0\n");
  EXPECT_EQ(other.list_service_area_ids(), std::vector<std::int64_t>{1});
  // The second read adds to the rows already present instead of replacing them, and its last line
  // needs no line end.
  read_into_other("#sam2\n7,0,0,0,0,0,0,\"\",\"\",0");
  EXPECT_EQ(other.list_service_area_ids(), (std::vector<std::int64_t>{1, 7}));
}

struct bad_case {
  const char* name;
  std::string text;
  const char* failure;
};

class bad_tables : public table_test, public testing::WithParamInterface<bad_case> {};

// The rows are not read as one unit: row 1 stays although the line after it fails.
TEST_P(bad_tables, failure_keeps_the_rows_before_it) {
  EXPECT_EQ(failure_of([&] { read_into_other(GetParam().text); }), GetParam().failure);
  EXPECT_EQ(other.list_service_area_ids(), std::vector<std::int64_t>{1});
}

const std::string first_row = "#sam2\n1,0,0,0,0,0,0,\"\",\"\",0\n";

// With the closing quote missing, the text ends at the next quote and reads as abc with a comma.
// The quote after that is taken as the separator, and the comma then stands where an opening quote
// is required. The unknown escape is a backslash followed by t, not a tab character.
INSTANTIATE_TEST_SUITE_P(read_service_area_table, bad_tables,
                         testing::Values(bad_case{"line_too_long", first_row + std::string(257, '1') + "\n",
                                                  "corrupt service area table, please reset TARV configuration"},
                                         bad_case{"missing_closing_quote", first_row + "2,0,0,0,0,0,0,\"abc,\"\",0\n",
                                                  "invalid string literal"},
                                         bad_case{"missing_opening_quote", first_row + "2,0,0,0,0,0,0,abc,\"\",0\n",
                                                  "invalid string literal"},
                                         bad_case{"unknown_escape", first_row + "2,0,0,0,0,0,0,\"a\\tb\",\"\",0\n",
                                                  "invalid escape sequence in string literal"},
                                         bad_case{"not_a_number", first_row + "2,0,x,0,0,0,0,\"\",\"\",0\n",
                                                  "Expected a number in input stream"},
                                         bad_case{"duplicate_id", first_row + "1,0,0,0,0,0,0,\"\",\"\",0\n",
                                                  "UNIQUE constraint failed: service_areas.id"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(table_test, line_of_256_characters_is_read) {
  // The line without its description has 21 characters, so 235 more make exactly 256, the longest
  // line that is read.
  const std::string description(256 - std::string("1,0,0,0,0,0,0,\"\",\"\",0").size(), 'd');
  read_into_other("#sam2\n1,0,0,0,0,0,0,\"" + description + "\",\"\",0\n");
  EXPECT_EQ(other.read_service_area(1)->description, description);
}

}  // namespace
