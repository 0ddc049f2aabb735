// Fields of a service area table line: numbers, separators, quoted texts and
// their escapes, and the quoting that reads back unchanged.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "common/io/text_fields.h"

namespace {

using io::text_fields;

// Gives the message as a string, so a mismatch prints what was really thrown. Only runtime_error
// and its descendants are caught; another kind of exception passes through and fails the calling
// test.
std::string failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST(text_fields, reads_a_whole_line_with_leading_blanks) {
  // Without the C++ escaping, the quoted field holds a backslash before each inner quote, before
  // the apostrophe, before another backslash and before the letter n. The last pair must come back
  // as a real newline.
  text_fields in(" 12, -3,\t\"a \\\"b\\\" \\\\ \\' \\n\" ,\"\",4");
  EXPECT_EQ(in.read_uint32(), 12u);
  in.expect(',');
  EXPECT_EQ(in.read_int32(), -3);
  in.expect(',');
  EXPECT_EQ(in.read_quoted(), "a \"b\" \\ ' \n");
  // Between the two quoted fields stand a blank and a comma, and the two calls together pass over
  // them.
  in.skip_separator();
  in.skip_separator();
  EXPECT_EQ(in.read_quoted(), "");
  in.expect(',');
  EXPECT_EQ(in.read_int32(), 4);
}

// The value is 64 bits wide so that the limits of both 32-bit types fit in one field. It is not
// looked at when fails is set.
struct number_case {
  const char* text;
  bool is_unsigned;
  std::int64_t value;
  bool fails;
};

class numbers : public testing::TestWithParam<number_case> {};

TEST_P(numbers, range_and_form) {
  const number_case& c = GetParam();
  text_fields in(c.text);
  if (c.fails) {
    // The casts to void give both branches of the conditional the same type, since the two results
    // differ in signedness.
    EXPECT_EQ(failure_of([&] { c.is_unsigned ? (void)in.read_uint32() : (void)in.read_int32(); }),
              "Expected a number in input stream");
  } else if (c.is_unsigned) {
    EXPECT_EQ(in.read_uint32(), static_cast<std::uint32_t>(c.value));
  } else {
    EXPECT_EQ(in.read_int32(), c.value);
  }
}

// The limits of each type are paired with the first value beyond them. An unsigned read accepts a
// minus sign and wraps modulo 2^32: 4294967296 - 1294967296 = 3000000000. The 23 nines exceed even
// 64 bits and must still be reported as a failure.
INSTANTIATE_TEST_SUITE_P(
    text_fields, numbers,
    testing::Values(number_case{"2147483647", false, 2147483647, false},
                    number_case{"-2147483648", false, -2147483648LL, false}, number_case{"2147483648", false, -1, true},
                    number_case{"-2147483649", false, -1, true}, number_case{"+5", false, 5, false},
                    number_case{"4294967295", true, 4294967295LL, false},
                    number_case{"-1294967296", true, 3000000000LL, false}, number_case{"4294967296", true, -1, true},
                    number_case{"abc", false, -1, true}, number_case{"", true, -1, true},
                    number_case{"-", false, -1, true}, number_case{"99999999999999999999999", false, -1, true}));

TEST(text_fields, number_stops_at_the_first_non_digit) {
  text_fields in("12ab");
  EXPECT_EQ(in.read_int32(), 12);
  EXPECT_EQ(failure_of([&] { in.expect(','); }), "Expected ',' in input stream");
}

// In order: no opening quote, no closing quote, an end right after a backslash, nothing at all,
// and an escape outside the accepted set.
TEST(text_fields, quoted_text_failures) {
  EXPECT_EQ(failure_of([] { text_fields("abc\"").read_quoted(); }), "invalid string literal");
  EXPECT_EQ(failure_of([] { text_fields("\"abc").read_quoted(); }), "invalid string literal");
  EXPECT_EQ(failure_of([] { text_fields("\"abc\\").read_quoted(); }), "invalid string literal");
  EXPECT_EQ(failure_of([] { text_fields("").read_quoted(); }), "invalid string literal");
  EXPECT_EQ(failure_of([] { text_fields("\"a\\tb\"").read_quoted(); }), "invalid escape sequence in string literal");
}

TEST(text_fields, expect_at_the_end_of_the_line_fails) {
  text_fields in("");
  EXPECT_EQ(failure_of([&] { in.expect(','); }), "Expected ',' in input stream");
}

// Quotes, apostrophes, backslashes and newlines gain a backslash, while the carriage return goes
// through as it is.
TEST(quote_text, escapes_and_reads_back) {
  const std::string original = "say \"hi\"\n it's C:\\dir\r";
  const std::string quoted = io::quote_text(original);
  EXPECT_EQ(quoted, "\"say \\\"hi\\\"\\n it\\'s C:\\\\dir\r\"");
  EXPECT_EQ(text_fields(quoted).read_quoted(), original);
}

}  // namespace
