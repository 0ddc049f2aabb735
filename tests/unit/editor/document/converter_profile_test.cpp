// The 61-byte converter record: the defaults byte for byte, and every field
// at its offset.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/document/converter_profile.h"
#include "tests/support/bytes.h"

namespace {

using editor::converter_profile;
using editor::decode_converter;
using editor::encode_converter;
using tarv::testing::bytes;
using tarv::testing::hex;
using tarv::testing::to_hex;
using tarv::testing::operator+;

// Checks the converter record in both directions: profiles are encoded and compared as hex text
// with spelled-out bytes, and bytes are decoded and compared with profiles. A record is a two-byte
// power, an enable byte, a 28-byte up block, two reserved bytes and a 28-byte down block, with
// integers stored low byte first. The encoder's result is copied into bytes here so that a test
// can print it, append to it or hand it back to the decoder.
bytes encoded(const converter_profile& profile) {
  const auto record = encode_converter(profile);
  return bytes(record.begin(), record.end());
}

TEST(converter_profile, defaults) {
  // The first two bytes are 0xF830, which is -2000 as a signed 16-bit value.
  EXPECT_EQ(to_hex(encoded({})),
            to_hex(hex("30 F8 00"
                       " 00 00 00 00 00 65 CD 1D 00 8C 86 47 00 00 00 00 80 BE 5D 51 03 00 00 00 00 00 00 00"
                       " 00 00"
                       " 00 00 00 00 00 65 CD 1D 00 8C 86 47 00 00 00 00 80 87 46 C8 02 00 00 00 00 00 00 00")));
}

TEST(converter_profile, every_field_at_its_offset) {
  converter_profile profile;
  // The values run from 01 to 3D, one for each of the 61 bytes, so a moved, swapped or wrongly
  // sized field changes the text.
  profile.tdm_reference_power = 0x0102;
  profile.tdm_reference_power_enabled = 0x03;
  profile.up = {0x04050607, 0x08090A0B, 0x0C0D0E0F10111213, 0x1415161718191A1B, 0x1C1D1E1F};
  profile.reserved = 0x2021;
  profile.down = {0x22232425, 0x26272829, 0x2A2B2C2D2E2F3031, 0x3233343536373839, 0x3A3B3C3D};
  const bytes record = encoded(profile);
  EXPECT_EQ(to_hex(record),
            to_hex(hex("02 01 03"
                       " 07 06 05 04 0B 0A 09 08 13 12 11 10 0F 0E 0D 0C 1B 1A 19 18 17 16 15 14 1F 1E 1D 1C"
                       " 21 20"
                       " 25 24 23 22 29 28 27 26 31 30 2F 2E 2D 2C 2B 2A 39 38 37 36 35 34 33 32 3D 3C 3B 3A")));
  EXPECT_EQ(decode_converter(record), profile);
}

TEST(converter_profile, stored_bytes_overwrite_the_defaults) {
  converter_profile expected;
  expected.tdm_reference_power = -1;
  expected.tdm_reference_power_enabled = 1;
  // Three bytes cover just the power, FF FF for -1, and its enable byte; the rest keeps its
  // defaults.
  EXPECT_EQ(decode_converter(hex("FF FF 01")), expected);
  EXPECT_EQ(decode_converter({}), converter_profile{});
  // Bytes past the end of the record are ignored.
  bytes longer = encoded(expected) + hex("AA BB");
  EXPECT_EQ(decode_converter(longer), expected);
}

}  // namespace
