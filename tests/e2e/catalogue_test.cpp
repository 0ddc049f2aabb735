// tarvd as a sandboxed unit: every command code the daemon registers is
// answered, and every other code gets the unsupported-command result.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/unit_harness.h"

namespace {

using namespace tarv::testing;

// The daemon's codes by owner.
constexpr std::array<std::uint16_t, 62> catalogue = {
    // configuration command
    0xE3,
    // system manager
    0x01, 0xEF, 0xEE, 0x401, 0x09, 0xE2, 0x0A, 0x0B, 0x13, 0x18, 0x1C, 0x23, 0xC8, 0xCB, 0xD5, 0xD6, 0xD7, 0xD8,
    0xD9, 0xDA,
    // status update manager
    0x10,
    // event log and tracking log managers
    0xE4, 0xE5, 0x8008, 0xE0, 0xE1,
    // file-transfer server: put and get
    0x26, 0x27,
    // antenna manager, geography manager
    0xE7, 0xE8, 0xDF,
    // handoff engine
    0x2F, 0xE6, 0x8000, 0xE9, 0x8002, 0xD0, 0xED, 0x8001, 0xEC, 0x8009, 0xEB, 0xEA, 0xDD, 0x8004, 0xDC, 0xDE,
    0x8003, 0xD4, 0xD3, 0xD2, 0xD1, 0x8005, 0xCF, 0x8006, 0xCE, 0x8007, 0xCD, 0xCC, 0xCA, 0xC9};

bool in(std::span<const std::uint16_t> codes, std::uint16_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bytes unsupported(std::uint16_t code) {
  return hex("80") + text("This device does not support requested multi-command (" + std::to_string(code) + ")");
}

class catalogue_unit : public testing::Test {
 protected:
  // Without a payload: the handlers that take arguments fail on the missing
  // bytes before they change anything, which still shows them registered.
  bytes call(std::uint16_t code) { return code > 0xFF ? u.call_wide(code) : u.call(static_cast<std::uint8_t>(code)); }

  unit u;
};

TEST_F(catalogue_unit, every_code_of_the_catalogue_is_answered) {
  for (std::uint16_t code : catalogue) {
    SCOPED_TRACE(code);
    EXPECT_NE(to_hex(call(code)), to_hex(unsupported(code)));
  }
}

TEST_F(catalogue_unit, no_other_code_is_answered) {
  std::vector<std::uint16_t> others = {0x100, 0x400, 0x402, 0x7FFF, 0x800A, 0xFFFF};
  for (unsigned code = 0; code <= 0xFF; ++code) others.push_back(static_cast<std::uint16_t>(code));
  for (std::uint16_t code : others) {
    if (in(catalogue, code)) continue;
    SCOPED_TRACE(code);
    EXPECT_EQ(to_hex(call(code)), to_hex(unsupported(code)));
  }
  EXPECT_EQ(to_hex(u.call(0xDB)), to_hex(hex("80") + text("This device does not support requested multi-command (219)")));
}

TEST_F(catalogue_unit, wide_codes_reach_the_handler_of_their_short_twin) {
  EXPECT_EQ(to_hex(u.call_wide(0x8000)), to_hex(u.call(0xE6)));
  EXPECT_EQ(to_hex(u.call_wide(0x8004)), to_hex(u.call(0xDD)));
  EXPECT_EQ(to_hex(u.call_wide(0xEF)), to_hex(u.call(0x01)));
}

}  // namespace
