// What the editor's windows show and take, without a window: the list's
// column texts, Tab's way through the cells, the About box's version line
// and the Properties form against a real document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "editor/document/tarv_document.h"
#include "editor/ui/about_version.h"
#include "editor/ui/list_navigation.h"
#include "editor/ui/properties_form.h"
#include "editor/ui/service_area_text.h"
#include "tests/support/failure_of.h"
#include "tests/support/private_tmpdir.h"

namespace {

using tarv::testing::failure_of;
using namespace editor;

// Positions are stored in millionths of a degree. The hemisphere comes from the sign of the stored
// number, not from the rounded figure: -1 rounds to 0.0 yet shows W, while 0 counts as east.
// Single precision matters at 1050000, which would show as 1.1 in double precision.
TEST(list_text, position_in_single_precision_with_its_hemisphere) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {45500000, "45.5\u00B0E"},   {-45500000, "45.5\u00B0W"}, {0, "0.0\u00B0E"}, {-1, "0.0\u00B0W"},
      {179999999, "180.0\u00B0E"}, {1050000, "1.0\u00B0E"},  // 1.05 is 1.04999995 in single precision
      {-97000000, "97.0\u00B0W"},
  };
  for (const auto& [millionths, shown] : cases) EXPECT_EQ(position_text(millionths), shown) << millionths;
}

TEST(list_text, frequency_and_bandwidth_in_single_precision) {
  EXPECT_EQ(frequency_text(14250000000), "14250.000000MHz");
  // A float near 11700 moves in steps of 1/1024, so 11700.123456 lands on 11700.123046875, shown
  // as 11700.123047. At 36000 kHz the step is 1/256, which turns .123 into .121. Working in double
  // precision would break both expected texts.
  EXPECT_EQ(frequency_text(11700123456), "11700.123047MHz");
  EXPECT_EQ(frequency_text(0), "0.000000MHz");
  EXPECT_EQ(bandwidth_text(2500000), "2500.000KHz");
  EXPECT_EQ(bandwidth_text(36000123), "36000.121KHz");
  // As unsigned 32 bits, -1 is 4294967295 Hz, or 4294967.295 kHz. Floats of that size are half a
  // unit apart, so it becomes .500.
  EXPECT_EQ(bandwidth_text(-1), "4294967.500KHz") << "the stored value is read as unsigned 32 bits";
}

TEST(list_text, names_of_polarizations_and_bands) {
  const char* polarizations[] = {"None", "Horizontal", "Vertical", "None", "None"};
  // Values outside the known range fall back to the first name, None or C-Band, instead of
  // failing.
  const std::int64_t polarization_values[] = {0, 1, 2, 3, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(polarization_text(polarization_values[i]), polarizations[i]);
  const char* bands[] = {"C-Band", "X-Band", "Ku-Band", "Ka-Band", "C-Band", "C-Band"};
  const std::int64_t band_values[] = {0, 1, 2, 3, 4, -2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(band_text(band_values[i]), bands[i]);
}

TEST(list_text, options_on_one_line_of_at_most_255_characters) {
  EXPECT_EQ(options_text("rxPol=Co\nlnbVolt=18\nlnbTone=On\n"), "rxPol=Co lnbVolt=18 lnbTone=On ");
  // A carriage return with its line feed gives one space, and so does a lone carriage return.
  EXPECT_EQ(options_text("a\r\nb\rc"), "a b c");
  EXPECT_EQ(options_text(std::string(300, 'x')), std::string(255, 'x'));
  // Cut between characters, never inside one.
  std::string degrees;
  for (int i = 0; i < 300; ++i) degrees += "\u00B0";
  // A degree sign takes two bytes in UTF-8, so 255 characters are 510 bytes. A limit counted in
  // bytes would stop at 255 and split the 128th sign.
  std::string shown = degrees.substr(0, 510);
  EXPECT_EQ(options_text(degrees), shown);
}

TEST(list_text, a_row_gives_the_seven_columns_in_order) {
  // The row holds its options before its band, but the columns show the band first. The leading id
  // 7 has no column.
  const service_area_row row{7, -45500000, 2, 12100000000, 500000, "Beam \"seven\"", "ACU=1\nx", 2};
  EXPECT_THAT(column_texts(row), testing::ElementsAre("45.5\u00B0W", "Vertical", "12100.000000MHz", "500.000KHz",
                                                      "Beam \"seven\"", "Ku-Band", "ACU=1 x"));
}

TEST(list_navigation, tab_walks_the_rows_and_wraps_at_both_ends) {
  const int rows = 3;
  const int columns = 7;
  EXPECT_EQ(next_cell({0, 0}, rows, columns), (list_cell{0, 1}));
  // These functions visit column 6 like the others, although the window opens no editor there.
  EXPECT_EQ(next_cell({0, 6}, rows, columns), (list_cell{1, 0}));
  EXPECT_EQ(next_cell({2, 6}, rows, columns), (list_cell{0, 0}));
  EXPECT_EQ(previous_cell({1, 3}, rows, columns), (list_cell{1, 2}));
  EXPECT_EQ(previous_cell({1, 0}, rows, columns), (list_cell{0, 6}));
  EXPECT_EQ(previous_cell({0, 0}, rows, columns), (list_cell{2, 6}));
  EXPECT_EQ(next_cell({0, 6}, 1, columns), (list_cell{0, 0})) << "one row wraps onto itself";
}

TEST(about_version, four_numbers_or_nothing_or_corrupt) {
  EXPECT_EQ(about_version_text("1.5.1.0"), "version 1.5.1.0");
  EXPECT_EQ(about_version_text("65535.0.12.7"), "version 65535.0.12.7");
  EXPECT_EQ(about_version_text(""), std::nullopt);
  // Each number must fit 16 bits, so 65535 passes above and 65536 does not. Signs, empty parts and
  // a trailing space are refused too.
  for (const char* corrupt : {"1.5.1", "1.5.1.0.2", "1..1.0", "1.5.1.x", "65536.0.0.0", "-1.0.0.0", "1.5.1.0 "}) {
    EXPECT_EQ(failure_of([&] { about_version_text(corrupt); }), "Version information is corrupt!") << corrupt;
  }
}

class properties : public testing::Test {
 protected:
  properties() { document.create_new(); }

  // Declared before the document, so it is constructed first and destroyed last.
  tarv::testing::private_tmpdir tmp;
  tarv_document document;
};

TEST_F(properties, a_new_document_shows_the_defaults) {
  EXPECT_EQ(read_properties_form(document), (properties_form{"", true, true, "256"}));
}

TEST_F(properties, written_settings_read_back_and_leave_the_document_clean) {
  write_properties_form(document, {"10.78.3.2", false, true, "512"});
  // The address packs its first number into the top byte: 10, 78, 3, 2 become 0A, 4E, 03, 02.
  EXPECT_EQ(document.get_int_property("address"), 0x0A4E0302);
  EXPECT_EQ(document.get_int_property("tos-enable"), 0);
  EXPECT_EQ(document.get_int_property("wan-enable"), 1);
  EXPECT_EQ(document.get_int_property("wan-rate"), 512);
  EXPECT_EQ(read_properties_form(document), (properties_form{"10.78.3.2", false, true, "512"}));
  EXPECT_FALSE(document.dirty());

  // An empty rate is stored as 0 and comes back as "0", whereas an address of 0 comes back as
  // empty text.
  write_properties_form(document, {"", true, false, ""});
  EXPECT_EQ(document.get_int_property("address"), 0) << "an empty address is none";
  EXPECT_EQ(document.get_int_property("wan-rate"), 0);
  EXPECT_EQ(read_properties_form(document), (properties_form{"", true, false, "0"}));
}

TEST_F(properties, an_address_that_does_not_read_changes_nothing) {
  // The refused forms below differ from this one in all four fields, so a write that stopped
  // halfway would show.
  write_properties_form(document, {"10.0.0.9", true, true, "256"});
  for (const char* wrong : {"10.0.0", "10.0.0.256", "10..0.1", "a.b.c.d"}) {
    EXPECT_THAT(failure_of([&] {
                  write_properties_form(document, {wrong, false, false, "9"});
                }),
                testing::StartsWith("The TARV unit's IP address must be four numbers"))
        << wrong;
  }
  EXPECT_EQ(read_properties_form(document), (properties_form{"10.0.0.9", true, true, "256"}));
}

TEST(rate_value, digits_read_as_a_decimal_number) {
  EXPECT_EQ(rate_value("256"), 256);
  EXPECT_EQ(rate_value(""), 0);
  // Reading stops at the first character that is not a digit, and a number too large is held at
  // 2147483647.
  EXPECT_EQ(rate_value("12x"), 12);
  EXPECT_EQ(rate_value("99999999999999"), 0x7FFFFFFF);
}

}  // namespace
