// tarvd as a sandboxed unit: every command code of the catalogue is
// answered, and every other code of the whole code space gets the
// unsupported-command result; so every code the daemon registers is one the
// catalogue lists, with its class.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "tests/support/bytes.h"
#include "tests/support/unit_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace mc = kvnd::multicommand;
namespace code = kvnd::multicommand::code;

bytes unsupported(std::uint16_t code) {
  return hex("80") + text("This device does not support requested multi-command (" + std::to_string(code) + ")");
}

bool listed(std::uint16_t code) { return mc::class_of(code).has_value(); }

class catalogue_unit : public testing::Test {
 protected:
  // Without a payload: the handlers that take arguments fail on the missing
  // bytes before they change anything, which still shows them registered.
  bytes call(std::uint16_t code) { return code > 0xFF ? u.call_wide(code) : u.call(static_cast<std::uint8_t>(code)); }

  // The results of the codes in one frame of version 1, in order.
  std::vector<bytes> call_all(const std::vector<std::uint16_t>& codes) {
    mc::transaction t(u.address(), 3, 2000ms, mc::transaction::wide_code{codes.front()});
    for (std::size_t i = 1; i < codes.size(); ++i) t.add_command(mc::transaction::wide_code{codes[i]});
    t.send();
    std::vector<bytes> results;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (i > 0) t.next_result();
      const auto rest = t.result().rest();
      results.emplace_back(rest.begin(), rest.end());
    }
    return results;
  }

  unit u;
};

TEST_F(catalogue_unit, every_code_of_the_catalogue_is_answered) {
  for (const mc::unit_command& c : mc::unit_commands) {
    SCOPED_TRACE(c.code);
    EXPECT_NE(to_hex(call(c.code)), to_hex(unsupported(c.code)));
  }
}

TEST_F(catalogue_unit, no_other_code_of_a_frame_of_version_0_is_answered) {
  for (unsigned code = 0; code <= 0xFF; ++code) {
    if (listed(static_cast<std::uint16_t>(code))) continue;
    SCOPED_TRACE(code);
    EXPECT_EQ(to_hex(u.call(static_cast<std::uint8_t>(code))), to_hex(unsupported(static_cast<std::uint16_t>(code))));
  }
  EXPECT_EQ(to_hex(u.call(0xDB)),
            to_hex(hex("80") + text("This device does not support requested multi-command (219)")));
}

// Twenty unsupported results fill most of one reply datagram.
TEST_F(catalogue_unit, no_other_code_of_the_16_bit_code_space_is_answered) {
  constexpr std::size_t per_frame = 20;
  std::vector<std::uint16_t> codes;
  std::size_t asked = 0;
  const auto ask = [&] {
    const std::vector<bytes> results = call_all(codes);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (results[i] != unsupported(codes[i]))
        ADD_FAILURE() << "code " << codes[i] << " answered " << to_hex(results[i]);
    }
    asked += codes.size();
    codes.clear();
  };
  for (std::uint32_t code = 0x100; code <= 0xFFFF; ++code) {
    if (listed(static_cast<std::uint16_t>(code))) continue;
    codes.push_back(static_cast<std::uint16_t>(code));
    if (codes.size() == per_frame) ask();
  }
  if (!codes.empty()) ask();
  EXPECT_GT(asked, 0xFF00u - mc::unit_commands.size());
}

TEST_F(catalogue_unit, wide_codes_reach_the_handler_of_their_short_twin) {
  EXPECT_EQ(to_hex(u.call_wide(code::acu_poll_statistics_wide)), to_hex(u.call(code::acu_poll_statistics)));
  EXPECT_EQ(to_hex(u.call_wide(code::read_automatic_handoff_wide)), to_hex(u.call(code::read_automatic_handoff)));
  EXPECT_EQ(to_hex(u.call_wide(code::read_network_configuration_alias)),
            to_hex(u.call(code::read_network_configuration)));
}

}  // namespace
