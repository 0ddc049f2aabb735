// The modem simulator as the unit will meet it: a separate process on a
// network of its own, answering the command protocol as each model does and
// taking configurations over the file transfer of its generation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "daemon/ferrycast/transfer.h"
#include "tests/support/bytes.h"
#include "tests/support/modem_sim.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using kvnd::multicommand::transaction;
namespace code = kvnd::multicommand::code;

// Each test starts a simulator with a store folder of its own and works it from two sides: command
// transactions and file transfers play the unit, while sim.set and sim.query steer and inspect the
// simulator itself. The small helpers build one transaction, fill its payload, send it and read
// the result, so a test can call them again to see a value change. The store is declared before
// the simulator, so it is destroyed after it and the folder outlasts its user.
bytes rest_of(transaction& t) {
  const auto rest = t.result().rest();
  return bytes(rest.begin(), rest.end());
}

// A missing or late answer leaves send or the read as a timeout exception, which the last test of
// this suite relies on. The command carries no payload.
std::uint32_t current_area() {
  transaction t(modem_sim::address, 1, 1000ms, code::modem_read_current_area);
  t.send();
  return t.result().read<std::uint32_t>();
}

// The request follows the model named here, not the model the simulator runs as, so a test can
// deliberately ask for the wrong status. MDX80 has a command of its own without payload; the other
// two share one command and are told apart by the second payload byte.
bytes status_of(const std::string& model) {
  transaction t(modem_sim::address, 1, 1000ms,
                model == "MDX80" ? code::modem_read_status_mdx80 : code::modem_read_status);
  if (model != "MDX80") {
    t.payload().write<std::uint8_t>(1);
    t.payload().write<std::uint8_t>(model == "MDX30" ? 3 : 0x60);
  }
  t.send();
  return rest_of(t);
}

// Returns the command's status byte, 0 when the switch was accepted. The payload order is fixed:
// the flag first, then the 16-bit hold.
std::uint8_t switch_transmit(bool on, std::uint16_t hold) {
  transaction t(modem_sim::address, 1, 1000ms, code::modem_switch_transmission);
  t.payload().write<bool>(on);
  t.payload().write<std::uint16_t>(hold);
  t.send();
  return t.result().read<std::uint8_t>();
}

// Offsets count from the start of the whole result, so each is written as a prefix plus the
// position within the status proper: 3 for MDX30 and MDX50 (word and status byte), 1 for MDX80
// (status byte alone). The MDX30 level at 3 + 29 is thus byte 32, the last of 33.
struct status_layout {
  std::string model;
  std::size_t length;     // of the whole result
  std::size_t status_at;  // result offset of the status byte
  std::size_t lock_at;    // result offset of the receive lock
  std::uint8_t lock_mask;
  std::size_t level_at;    // result offset of the receive level
  std::size_t carrier_at;  // result offset of the transmit carrier flag
  std::uint8_t carrier_mask;
};

class status_bytes : public testing::TestWithParam<status_layout> {};

// The fields the unit reads: lock, level and carrier at the model's offsets
// (after the MDX30/MDX50 result's 16-bit word and every status byte).
TEST_P(status_bytes, carry_lock_level_and_carrier_where_the_model_keeps_them) {
  const status_layout& l = GetParam();
  scratch_dir store;
  modem_sim sim({"--model", l.model, "--store", store.path().string(), "--rx-level", "77"});

  bytes status = status_of(l.model);
  // This has to be an ASSERT: the lines below index the vector directly, and a short result would
  // be read past its end.
  ASSERT_EQ(status.size(), l.length);
  EXPECT_EQ(status[l.status_at], 0) << "status byte";
  // On the MDX50 lock and level are the same byte, 28, so a level of 77 also satisfies the lock
  // check.
  EXPECT_NE(status[l.lock_at] & l.lock_mask, 0);
  EXPECT_EQ(status[l.level_at], 77);
  EXPECT_EQ(status[l.carrier_at] & l.carrier_mask, 0);

  EXPECT_EQ(switch_transmit(true, 0), 0);
  EXPECT_EQ(sim.query("transmit"), "on");
  status = status_of(l.model);
  // The status is fetched again because the earlier copy predates the switch. Any bit under the
  // mask counts as carrier.
  EXPECT_NE(status[l.carrier_at] & l.carrier_mask, 0);

  sim.set("rx-level", "255");
  status = status_of(l.model);
  // A level of 255 stands for lost lock. With no separate lock field on the MDX50, that shows as
  // 0xFF in the shared byte, which is still non-zero under the mask; the other models clear their
  // lock field instead.
  if (l.model == "MDX50") {
    EXPECT_EQ(status[l.level_at], 0xFF);
  } else {
    EXPECT_EQ(status[l.lock_at] & l.lock_mask, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(models, status_bytes,
                         testing::Values(status_layout{"MDX30", 33, 2, 3 + 3, 0x80, 3 + 29, 3 + 2, 0x80},
                                         status_layout{"MDX50", 29, 2, 3 + 25, 0xFF, 3 + 25, 3 + 5, 0x03},
                                         status_layout{"MDX80", 46, 0, 1 + 29, 0xFF, 1 + 44, 1 + 13, 0xFF}),
                         [](const auto& info) { return info.param.model; });

TEST(modem_sim, status_values_follow_the_active_configuration) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX50", "--store", store.path().string()});
  const bytes status = status_of("MDX50");
  // Rate code 2 and modulation 1 of the default configuration, Tx 1250 MHz,
  // Rx 1150 MHz.
  EXPECT_EQ(status[3 + 2], 0x12);
  // Frequencies are in Hz, most significant byte first: 0x4A817C80 is 1,250,000,000.
  EXPECT_EQ(bytes(status.begin() + 3 + 6, status.begin() + 3 + 10), hex("4A 81 7C 80"));
  EXPECT_EQ(bytes(status.begin() + 3 + 16, status.begin() + 3 + 20), hex("44 8B 9B 80"));
}

TEST(modem_sim, status_request_of_the_other_model_is_refused) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX30", "--store", store.path().string()});
  // A refused status is just these three bytes, well short of the 33 or 29 of a real one, so a
  // reader must check the length or status before using any offset.
  EXPECT_EQ(status_of("MDX50"), hex("00 00 01"));

  transaction t(modem_sim::address, 1, 1000ms, code::modem_program_mdx80);
  t.send();
  // A command the model lacks is answered differently from a status request for the wrong model:
  // the byte 80 followed by a readable message.
  EXPECT_EQ(rest_of(t), hex("80") + text("This device does not support requested multi-command (58)"));
}

TEST(modem_sim, transmit_switch_holds_for_its_hold_time) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX50", "--store", store.path().string()});
  EXPECT_EQ(switch_transmit(true, 1), 0);
  EXPECT_EQ(sim.query("hold"), "1");
  EXPECT_EQ(sim.query("carrier"), "on");
  // Only the carrier falls when the hold runs out; the transmit switch stays on until it is turned
  // off by command. The 3 s allowance leaves room for a hold of 1 to expire.
  EXPECT_TRUE(eventually([&] { return sim.query("carrier") == "off"; }, 3s));
  EXPECT_EQ(sim.query("transmit"), "on");
  EXPECT_EQ(switch_transmit(false, 9), 0);
  EXPECT_EQ(sim.query("transmit"), "off");
}

// The area and satellite numbers differ on purpose: MDX50 reports 7, from SERVICE_AREA_ID, and
// MDX30 reports 9, from SAT_ID, so each test proves which key its model reads.
const std::string new_configuration =
    "# edited by the unit\n"
    "SERVICE_AREA_ID#0=7\n"
    "SAT_ID#0=9\n"
    "SK_REG_EXTRA#0=C104F830\n"
    "SK_REG_EXTRA#1=C0010240420F0001020304A086010005060708\n";

TEST(modem_sim, mdx50_applies_the_configuration_it_is_sent) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX50", "--store", store.path().string(), "--area", "3"});
  EXPECT_EQ(current_area(), 3u);
  const bytes file = text(new_configuration);
  kvnd::ferrycast::put_file(1, modem_sim::address, "config-both", file);

  EXPECT_EQ(current_area(), 7u);
  // The extras come back with C0 first although the file lists C1 first, so the file's order is
  // not kept.
  EXPECT_EQ(sim.query("extras"), "C0010240420F0001020304A086010005060708\nC104F830\n");
  // The C0 extra holds the modulation table with its rates least significant byte first: 40420F00
  // is 1000000 and A0860100 is 100000, each followed by its four parameters.
  EXPECT_EQ(sim.query("modulation"), "1000000 1 2 3 4\n100000 5 6 7 8\n");
  EXPECT_EQ(read_file(store.file("config-both")), new_configuration);
  bytes active(65536);
  // The buffer is made larger than the file, and get_file returns the length it received. That
  // argument is evaluated before resize trims the buffer, so the comparison below sees the file's
  // bytes alone.
  active.resize(kvnd::ferrycast::get_file(1, modem_sim::address, "config-active", active));
  EXPECT_EQ(active, file);
}

TEST(modem_sim, mdx30_applies_the_configuration_it_is_sent_over_the_older_protocol) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX30", "--store", store.path().string(), "--area", "3"});
  bytes active(65536);
  kvnd::ferrycast::client_settings quick;
  // Removes the settle wait of the older protocol, which would only slow the test.
  quick.v1.settle = 0ms;
  active.resize(kvnd::ferrycast::get_file(0, modem_sim::address, "config-active", active, quick));
  // The newlines on both sides pin the whole line, so a value such as 30 would not match. The 3
  // comes from --area.
  EXPECT_THAT(std::string(active.begin(), active.end()), testing::HasSubstr("\nSAT_ID#0=3\n"));

  kvnd::ferrycast::put_file(0, modem_sim::address, "config-both", text(new_configuration), quick);
  EXPECT_EQ(current_area(), 9u);
  // What was sent as config-both ends up stored as config-active here, whereas the MDX50 test
  // finds it under the name it was sent with.
  EXPECT_EQ(read_file(store.file("config-active")), new_configuration);
}

TEST(modem_sim, mdx80_takes_its_programming_when_the_sequence_ends) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX80", "--store", store.path().string(), "--area", "4"});
  transaction t(modem_sim::address, 1, 2000ms, code::modem_registration_extras);
  t.payload().write<std::uint8_t>(1);
  t.payload().write<std::uint8_t>(1);
  // An extra travels as tag, length and value: C1, 03, then 04 F8 30. The query further down shows
  // it without the length, as C104F830.
  t.payload().write_bytes(hex("C1 03 04 F8 30").data(), 5);
  // From here payload() refers to the added command, so the extra's payload must be complete
  // before this call. Both commands go out in one send and are answered in order, with next_result
  // moving from one answer to the next.
  t.add_command(code::modem_program_mdx80);
  t.payload().write<std::uint16_t>(59);
  t.payload().write<std::uint16_t>(1);
  // Fourteen consecutive values make every position recognisable: the first, 12, becomes the area,
  // and the eleventh, 22, is the Rx MODCOD checked at the end.
  for (std::uint32_t value = 12; value < 26; ++value) t.payload().write<std::uint32_t>(value);
  t.send();
  EXPECT_EQ(t.result().read<std::uint8_t>(), 0);
  t.next_result();
  EXPECT_EQ(t.result().read<std::uint8_t>(), 0);
  EXPECT_EQ(current_area(), 4u) << "not before the end of the sequence";

  transaction end(modem_sim::address, 1, 2000ms, code::modem_end_programming);
  end.payload().write<std::uint32_t>(1);
  end.payload().write<std::uint8_t>(0);
  end.send();
  EXPECT_EQ(end.result().read<std::uint8_t>(), 0);
  EXPECT_EQ(current_area(), 12u);
  EXPECT_EQ(sim.query("programmed"), "12 13 14 15 16 17 18 19 20 21 22 23 24 25");
  EXPECT_EQ(sim.query("extras"), "C104F830\n");
  const bytes status = status_of("MDX80");
  EXPECT_EQ(status[1 + 30], 22) << "Rx MODCOD from position 11";
}

TEST(modem_sim, empty_extra_removes_it) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX80", "--store", store.path().string()});
  // The first round stores a two-byte extra under C1; the second sends the same tag with length 0,
  // which deletes it. Each round ends the programming in the same transaction, so the change takes
  // effect before the next one.
  for (const bytes& extra : {hex("C1 02 04 F8"), hex("C1 00")}) {
    transaction t(modem_sim::address, 1, 2000ms, code::modem_registration_extras);
    t.payload().write<std::uint8_t>(1);
    t.payload().write<std::uint8_t>(1);
    t.payload().write_bytes(extra.data(), extra.size());
    t.add_command(code::modem_end_programming);
    t.payload().write<std::uint32_t>(1);
    t.payload().write<std::uint8_t>(0);
    t.send();
    EXPECT_EQ(rest_of(t), hex("00"));
    t.next_result();
    EXPECT_EQ(rest_of(t), hex("00"));
  }
  EXPECT_EQ(sim.query("extras"), "");
}

TEST(modem_sim, behaviours_change_while_it_runs) {
  scratch_dir store;
  modem_sim sim({"--model", "MDX50", "--store", store.path().string(), "--area", "5"});
  sim.set("area-zero", "1");
  EXPECT_EQ(current_area(), 0u);
  // The switch alters only the answer given to the unit; the simulator's own area is untouched and
  // returns once the switch is cleared.
  EXPECT_EQ(sim.query("area"), "5");
  sim.set("area-zero", "0");
  EXPECT_EQ(current_area(), 5u);

  sim.set("silent", "1");
  EXPECT_THROW(current_area(), kvnd::multicommand::timeout);
  sim.set("silent", "0");
  // 1500 ms lies beyond the 1000 ms that current_area allows, so the answer exists but comes too
  // late.
  sim.set("late", "1500");
  EXPECT_THROW(current_area(), kvnd::multicommand::timeout);
  sim.set("late", "0");
  // The four current_area calls above are counted once each, including the unanswered and the late
  // one; set and query add nothing.
  EXPECT_EQ(sim.query("counts"), "22=4\n");
  EXPECT_THROW(sim.set("loss", "101"), std::runtime_error);
}

}  // namespace
