// The Seatel controller's texts without a controller: encodings of the
// settings and decoding of position, heading, status and registers.

#include "daemon/acu/seatel/replies.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "daemon/acu/errors.h"
#include "tests/support/acu_failure.h"

namespace {

using namespace kvnd::acu;
using tarv::testing::acu_failure_of;

// A setting is a letter, four digits padded with zeros, and a carriage return. Longitude is in
// tenths of a degree counted westward, frequency in whole megahertz, bandwidth in kilohertz.
TEST(seatel_replies, settings_are_encoded_in_the_controller_units) {
  // 13 degrees east is 130 tenths, and 3600 - 130 = 3470. A longitude in the west is its own
  // count: 50 degrees west gives 0500.
  EXPECT_EQ(seatel::setting('T', seatel::tenths_of_longitude(13000000)), "T3470\r");
  EXPECT_EQ(seatel::setting('T', seatel::tenths_of_longitude(-50000000)), "T0500\r");
  EXPECT_EQ(seatel::setting('T', seatel::tenths_of_longitude(0)), "T0000\r");
  // East and west meet at 180 degrees, so both signs must give 1800. A full turn must come out as
  // 0 and not as 3600.
  EXPECT_EQ(seatel::tenths_of_longitude(180000000), 1800);
  EXPECT_EQ(seatel::tenths_of_longitude(-180000000), 1800);
  EXPECT_EQ(seatel::tenths_of_longitude(-360000000), 0);
  // 99999 millionths is just below one tenth. Rounding down the westward count instead would give
  // 3599.
  EXPECT_EQ(seatel::tenths_of_longitude(99999), 0) << "tenths are truncated toward zero";
  // The integer division drops the part below one megahertz: 1234.56789 MHz is sent as 1234.
  EXPECT_EQ(seatel::setting('c', 1234567890 / 1000000), "c1234\r");
  EXPECT_EQ(seatel::setting('d', 2500000 / 1000), "d2500\r");
  EXPECT_EQ(seatel::polarization_setting(0), "mW000\r");
  EXPECT_EQ(seatel::polarization_setting(1), "mW002\r");
  EXPECT_EQ(seatel::polarization_setting(2), "mW004\r");
  // A value other than 1 or 2 is sent like 0 and is not refused.
  EXPECT_EQ(seatel::polarization_setting(7), "mW000\r");
}

TEST(seatel_replies, positions_table) {
  struct position_case {
    std::string reply;
    std::int32_t latitude;
    std::int32_t longitude;
    // Empty when the reply is expected to parse; otherwise the exact text of the failure.
    std::string failure;
  };
  // Digits are degrees followed by two digits of minutes: 5130 is 51 + 30/60 = 51.5 degrees, and
  // 00007 W is 7/60 of a degree, cut to 116666 millionths and negative. Text after the last comma
  // is ignored, but the comma itself is required; without it the failure text is a different one.
  // Too many digits are malformed, including a number too long for an integer.
  const position_case cases[] = {
      {"@5130,N,00007,W,\r", 51500000, -116666, ""},
      {"@0000,S,17959,E,extra\r", 0, 179983333, ""},
      {"@3345,S,01830,E,", -33750000, 18500000, ""},
      {"5130,N,00007,W,\r", 0, 0, "Malformed response '5130,N,00007,W,\r'"},
      {"@5130;N,00007,W,", 0, 0, "Malformed response '@5130;N,00007,W,'"},
      {"@5130,X,00007,W,", 0, 0, "Malformed response '@5130,X,00007,W,'"},
      {"@,N,00007,W,", 0, 0, "Malformed response '@,N,00007,W,'"},
      {"@5130,N,00007,Q,", 0, 0, "Malformed response '@5130,N,00007,Q,'"},
      {"@513000,N,00007,W,", 0, 0, "Malformed response '@513000,N,00007,W,'"},
      {"@99557333333333333333333,N,00007,W,", 0, 0, "Malformed response '@99557333333333333333333,N,00007,W,'"},
      {"@5130,N,00007,W\r", 0, 0, "unexpected response format"},
      {"", 0, 0, "Malformed response ''"},
  };
  for (const position_case& c : cases) {
    SCOPED_TRACE(c.reply);
    seatel::position p{};
    // An accepted reply gives an empty text. On a failure p keeps its zeros, and the loop moves on
    // without looking at it.
    const auto [text, code] = acu_failure_of([&] { p = seatel::parse_position(c.reply); });
    EXPECT_EQ(text, c.failure);
    if (!c.failure.empty()) {
      EXPECT_EQ(code, 8);
      continue;
    }
    EXPECT_EQ(p.latitude, c.latitude);
    EXPECT_EQ(p.longitude, c.longitude);
  }
}

// The digits after the H are tenths of a degree: 1234 is 123.4 degrees, or 123400000 millionths.
// Characters in front of the H are skipped, but a reply without an H is refused.
TEST(seatel_replies, heading_in_tenths_of_a_degree) {
  EXPECT_EQ(seatel::parse_heading("H1234\r"), 123400000);
  EXPECT_EQ(seatel::parse_heading("xH0005\r"), 500000);
  EXPECT_EQ(acu_failure_of([] { seatel::parse_heading("1234\r"); }),
            std::make_pair(std::string("Invalid response received"), 8));
}

// Appends the four bytes one by one, because a zero byte inside a string literal would end the
// text there.
std::string status(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4) {
  return std::string("S") + char(b1) + char(b2) + char(b3) + char(b4) + "\r";
}

TEST(seatel_replies, status_table) {
  struct status_case {
    std::string reply;
    bool ignore_error;
    acu_state state;
  };
  // The rows also fix the precedence: 0x04 in the second byte alone is a blockage, but together
  // with 0x01 in the third it is a failure. Setting 0x40 in the bytes changes nothing. With
  // ignore_error, a reply that was a failure is judged by its remaining bits, and all zeros is
  // unknown. Characters before the S are skipped.
  const status_case cases[] = {
      {status(0x08, 0x00, 0x00, 0x00), false, acu_state::tracking},
      {status(0x48, 0x40, 0x40, 0x40), false, acu_state::tracking},
      {status(0x08, 0x04, 0x00, 0x00), false, acu_state::blockage},
      {status(0x08, 0x01, 0x00, 0x00), false, acu_state::searching},
      {status(0x08, 0x20, 0x00, 0x00), false, acu_state::searching},
      {status(0x08, 0x00, 0x00, 0x01), false, acu_state::failure},
      {status(0x08, 0x04, 0x01, 0x00), false, acu_state::failure},
      {status(0x08, 0x00, 0x00, 0x01), true, acu_state::tracking},
      {status(0x08, 0x00, 0x40, 0x10), false, acu_state::tracking},
      {status(0x00, 0x00, 0x00, 0x00), false, acu_state::unknown},
      {"xxS" + status(0x08, 0x00, 0x00, 0x00).substr(1), false, acu_state::tracking},
  };
  for (const status_case& c : cases) {
    // The replies contain unprintable bytes, so the trace shows them escaped.
    SCOPED_TRACE(testing::PrintToString(c.reply));
    EXPECT_EQ(seatel::decode_status(c.reply, c.ignore_error), c.state);
  }
  // This failure carries the code -1, where the other reply failures in these tests carry 8.
  EXPECT_EQ(acu_failure_of([] { seatel::decode_status("X1234\r", false); }),
            std::make_pair(std::string("invalid response received"), -1));
  // A reply that ends too early surfaces as a standard library exception and not as an ACU
  // failure.
  EXPECT_THROW(seatel::decode_status("S12", false), std::out_of_range);
}

TEST(seatel_replies, corrupt_replies_are_quoted) {
  // Carriage return, line feed, tab and 0x7F pass along with printable characters. An empty text
  // with code 0 means that nothing was thrown.
  EXPECT_EQ(acu_failure_of([] { seatel::check_not_corrupt("T3470\r\n>\t\x7F ~"); }), std::make_pair(std::string(), 0));
  // The literals are split because a hex escape takes in every hex digit after it: "\x012" would
  // be one character instead of \x01 followed by 2.
  EXPECT_EQ(acu_failure_of([] {
              seatel::check_not_corrupt(
                  "H1\x01"
                  "2\r");
            }),
            std::make_pair(std::string("Corrupt response 'H1\x01"
                                       "2\r'"),
                           8));
  EXPECT_EQ(acu_failure_of([] { seatel::check_not_corrupt("S\x80"); }).second, 8);
}

TEST(seatel_replies, registers_and_polarization) {
  EXPECT_EQ(seatel::parse_register("m0013\r\n>", "MSB"), 13);
  EXPECT_EQ(seatel::parse_register("m0255\r\n>", "MSB"), 255);
  // The second argument becomes the failure text, so each caller can name the register it was
  // reading.
  EXPECT_EQ(
      acu_failure_of([] { seatel::parse_register("m1013\r\n>", "Invalid response while reading MSB frequency"); }),
      std::make_pair(std::string("Invalid response while reading MSB frequency"), 8));
  EXPECT_EQ(seatel::parse_polarization("m0000\r\n>"), 0u);
  EXPECT_EQ(seatel::parse_polarization("m0002\r\n>"), 1u);
  EXPECT_EQ(seatel::parse_polarization("m0004\r\n>"), 2u);
  // The last digit decides: 0074 is read like 0004 and 72 like 0002. A last digit of 3 is refused,
  // as is a reply without the leading m.
  EXPECT_EQ(seatel::parse_polarization("m0074\r\n>"), 2u);
  EXPECT_EQ(seatel::parse_polarization("m72"), 1u);
  EXPECT_EQ(acu_failure_of([] { seatel::parse_polarization("m0003\r\n>"); }),
            std::make_pair(std::string("Invalid ACU response: getPolang()"), 8));
  EXPECT_EQ(acu_failure_of([] { seatel::parse_polarization("0004\r\n>"); }).second, 8);
}

}  // namespace
