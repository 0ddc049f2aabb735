// The source rules: their reading, and every command code of the catalogue
// sent through the frame processing from every kind of source, under rules
// that tell the three classes apart; the once-a-minute Warning.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/mcmd/frame.h"
#include "daemon/mcmd/source_gate.h"
#include "tests/support/event_recorder.h"

namespace {

using namespace std::chrono_literals;
namespace mc = kvnd::multicommand;
using mc::command_class;

const net::ipv4 unit_address(10, 1, 0, 2);
const net::ipv4 unit_mask(255, 255, 255, 0);
const net::ipv4 management_address(192, 0, 2, 9);

// A parsed list keeps "lan" and "management" as words. They take their meaning from the places
// handed over with each question, in the order address, mask, management address.
mc::source_list::places places() { return {unit_address, unit_mask, management_address}; }

TEST(SourceList, ReadsAddressesBlocksAndWords) {
  // The entries are separated by a comma with a space, a lone space, and a comma with a tab, so a
  // run of commas and blanks has to count as one separator.
  const auto list = mc::source_list::parse("loopback, 203.0.113.0/24 198.51.100.7,\tmanagement");
  const auto now = places();
  EXPECT_TRUE(list.contains(net::ipv4(127, 0, 0, 1), now));
  EXPECT_TRUE(list.contains(net::ipv4(127, 9, 8, 7), now));
  EXPECT_TRUE(list.contains(net::ipv4(203, 0, 113, 200), now));
  EXPECT_FALSE(list.contains(net::ipv4(203, 0, 114, 1), now));
  EXPECT_TRUE(list.contains(net::ipv4(198, 51, 100, 7), now));
  EXPECT_FALSE(list.contains(net::ipv4(198, 51, 100, 8), now));
  EXPECT_TRUE(list.contains(management_address, now));
  EXPECT_FALSE(list.contains(net::ipv4(10, 1, 0, 3), now));  // "lan" is not in it
}

TEST(SourceList, WordsFollowWhereTheyPoint) {
  // The list is parsed once and then asked with different places, so a changed address or mask
  // needs no second parse.
  const auto list = mc::source_list::parse("lan,management");
  EXPECT_TRUE(list.contains(net::ipv4(10, 1, 0, 200), places()));
  EXPECT_FALSE(list.contains(net::ipv4(10, 1, 1, 200), places()));
  // No management address set yet, no address of our own: neither word
  // names anyone, not even 0.0.0.0.
  const mc::source_list::places none{};
  EXPECT_FALSE(list.contains(net::ipv4(0, 0, 0, 0), none));
  EXPECT_FALSE(list.contains(net::ipv4(10, 1, 0, 200), none));
  EXPECT_TRUE(list.contains(net::ipv4(172, 16, 0, 1), {net::ipv4(172, 16, 0, 9), net::ipv4(255, 240, 0, 0), {}}));
  // A mask of 0.0.0.0 (TarvSetIp may set it) puts every address on the
  // unit's subnet.
  EXPECT_TRUE(list.contains(net::ipv4(198, 51, 100, 4), {unit_address, net::ipv4(0, 0, 0, 0), {}}));
}

TEST(SourceList, BlockEdges) {
  // A prefix of 0 leaves no bit to compare, so every address matches. Code that builds the mask by
  // shifting needs care here, since shifting a 32-bit value by 32 is undefined in C++.
  EXPECT_TRUE(mc::source_list::parse("0.0.0.0/0").contains(net::ipv4(8, 8, 8, 8), places()));
  // Host bits in a block are ignored: the block is the one they lie in.
  EXPECT_TRUE(mc::source_list::parse("10.9.9.9/8").contains(net::ipv4(10, 0, 0, 1), places()));
  EXPECT_FALSE(mc::source_list::parse("10.9.9.9/32").contains(net::ipv4(10, 9, 9, 8), places()));
}

TEST(SourceList, RefusesWhatItCannotRead) {
  // A list that names nobody is an error, not an empty list. Words must match whole and in lower
  // case, bytes end at 255 and prefixes at 32, and a block has exactly one slash with a number
  // after it.
  for (const char* bad : {"", " , ", "lans", "10.0.0.256", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/x", "anyone",
                          "10.0.0.1/8/8", "Loopback"}) {
    EXPECT_THROW(mc::source_list::parse(bad), std::runtime_error) << '"' << bad << '"';
  }
}

TEST(SourceRules, FromParametersNamesTheBadOne) {
  kvnd::parameter_set params;
  // A parameter that is absent leaves its class without a rule, which is different from a rule
  // that matches nobody.
  EXPECT_FALSE(mc::source_rules::from(params).read.has_value());
  params.put_text("COMMAND-ALLOW-SET", "lan, 10.0.0.300");
  try {
    mc::source_rules::from(params);
    FAIL() << "no failure";
  } catch (const std::runtime_error& failure) {
    // One bad entry refuses the whole value, even after a good one like "lan". The message quotes
    // just that entry.
    EXPECT_EQ(std::string(failure.what()), "COMMAND-ALLOW-SET: not an address, block or source word: \"10.0.0.300\"");
  }
}

// A handler for every code the unit answers that says it ran.
struct every_code {
  mc::registry commands;
  std::vector<std::uint16_t> ran;
  every_code() {
    // The registry gets this object's address as the handler's context, so an every_code must stay
    // where it was built: a copy's registry would still report to the original.
    for (const auto& c : mc::unit_commands) commands.add(c.code, &run, this);
  }
  // Static because the registry calls a plain function and hands back the context pointer given at
  // registration.
  static void run(void* self, mc::request& rq, mc::response& rs) {
    static_cast<every_code*>(self)->ran.push_back(rq.code);
    rs.out.write<std::uint8_t>(0x5A);
  }
};

// A frame of version 1 with one command of code and no argument; the
// result bytes of the reply.
std::vector<std::uint8_t> result_of(std::uint16_t code, net::ipv4 sender, const every_code& unit,
                                    mc::source_gate& gate) {
  // The frame takes 7 of the 16 bytes: version, type and count with one byte each, then code and
  // length with two each. Code 0x7777 gives 01, the type, 01 77 77 00 00.
  std::uint8_t frame[16];
  io::packet::output_stream in(frame, sizeof frame);
  in.write<std::uint8_t>(1);
  in.write<std::uint8_t>(mc::single_reply);
  in.write<std::uint8_t>(1);
  in.write<std::uint16_t>(code);
  in.write<std::uint16_t>(0);
  std::uint8_t reply[mc::datagram_size];
  mc::response rs{io::packet::output_stream(reply, sizeof reply)};
  const mc::identity own{unit_address, unit_mask};
  const auto done = mc::process(in.data(), sender, own, unit.commands, rs, &gate);
  // Refused and unknown commands are answered too, so a reply is expected in every case that comes
  // through here.
  EXPECT_TRUE(done.reply);
  // version, type, count, code (16), length (16), result
  const auto bytes = rs.out.data();
  return {bytes.begin() + 7, bytes.end()};
}

struct source_kind {
  const char* name;
  net::ipv4 address;
  // Written out by hand for each source instead of being worked out from the rules, so that the
  // test does not repeat the gate's own logic.
  bool read, set, system;  // what the rules below let it send
};

TEST(SourceGate, EveryCodeFromEverySource) {
  mc::source_gate gate;
  mc::source_rules rules;
  // Each class drops one entry of the class before it. The listed block thus tells read from set,
  // and the LAN tells set from system, so a mix-up of two classes shows.
  rules.read = mc::source_list::parse("loopback lan management 203.0.113.0/24");
  rules.set = mc::source_list::parse("loopback lan management");
  rules.system = mc::source_list::parse("loopback management");
  gate.set_rules(rules);
  // Without places "lan" and "management" would match nobody, and the sources at those addresses
  // would be refused.
  gate.set_places(places());
  const source_kind sources[] = {
      {"loopback", net::ipv4(127, 0, 0, 1), true, true, true},
      {"lan", net::ipv4(10, 1, 0, 77), true, true, false},
      {"management", management_address, true, true, true},
      {"listed block", net::ipv4(203, 0, 113, 5), true, false, false},
      {"stranger", net::ipv4(198, 51, 100, 4), false, false, false},
  };
  tarv::testing::event_recorder events;
  for (const source_kind& source : sources) {
    for (const auto& command : mc::unit_commands) {
      // A fresh unit for each command, so that ran holds the codes of this one frame only.
      every_code unit;
      const auto result = result_of(command.code, source.address, unit, gate);
      const bool allowed = command.kind == command_class::read  ? source.read
                           : command.kind == command_class::set ? source.set
                                                                : source.system;
      const std::string what = std::string(source.name) + " code " + std::to_string(command.code);
      if (allowed) {
        EXPECT_EQ(unit.ran, std::vector<std::uint16_t>{command.code}) << what;
        EXPECT_EQ(result, std::vector<std::uint8_t>{0x5A}) << what;
      } else {
        EXPECT_TRUE(unit.ran.empty()) << what;
        const std::string text = "Not permitted from " + source.address.to_string();
        // A refusal is the failure status followed by the bare text, with no terminating zero.
        std::vector<std::uint8_t> refusal{mc::failed_status};
        refusal.insert(refusal.end(), text.begin(), text.end());
        EXPECT_EQ(result, refusal) << what;
      }
    }
  }
  // Within the minute each refused source was written about once, at its
  // first refusal (the catalogue starts with a system command).
  const std::vector<std::string> expected{
      "3/0 Refused system command: Not permitted from 10.1.0.77",
      "3/0 Refused system command: Not permitted from 203.0.113.5",
      "3/0 Refused system command: Not permitted from 198.51.100.4",
  };
  // The same gate served all the frames, and the stranger was refused in all three classes yet
  // appears once: the limit counts by source, not by class.
  EXPECT_EQ(events.events(), expected);
}

TEST(SourceGate, WithoutRulesEveryoneSendsEverything) {
  mc::source_gate gate;
  gate.set_places(places());
  for (const auto& command : mc::unit_commands) {
    every_code unit;
    EXPECT_EQ(result_of(command.code, net::ipv4(198, 51, 100, 4), unit, gate), std::vector<std::uint8_t>{0x5A});
  }
}

TEST(SourceGate, CodesWithoutClassAreAnsweredAsUnsupported) {
  mc::source_gate gate;
  mc::source_rules rules;
  // The sender is outside all three rules, so a refusal would show if the gate put the unknown
  // code into any class.
  rules.read = rules.set = rules.system = mc::source_list::parse("loopback");
  gate.set_rules(rules);
  every_code unit;
  const auto result = result_of(0x7777, net::ipv4(198, 51, 100, 4), unit, gate);
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(result[0], mc::unsupported_status);
}

TEST(SourceGate, OneWarningPerSourcePerMinute) {
  mc::source_gate gate;
  mc::source_rules rules;
  rules.system = mc::source_list::parse("loopback");
  gate.set_rules(rules);
  tarv::testing::event_recorder events;
  const net::ipv4 a(198, 51, 100, 1);
  const net::ipv4 b(198, 51, 100, 2);
  // The times are passed in, so nothing has to wait. Starting far from the clock's epoch keeps a
  // zero time from looking like a recent warning.
  const auto t0 = mc::source_gate::clock::time_point{} + 1000h;
  // Source a asks at 0, 1 and 59 s, source b at 10, 11 and 69 s. Each stays within 60 s of its own
  // first refusal, so each gets one warning.
  for (const auto at : {t0, t0 + 1s, t0 + 59s}) {
    EXPECT_FALSE(gate.admits(command_class::system, a, at));
    EXPECT_FALSE(gate.admits(command_class::system, b, at + 10s));
  }
  EXPECT_TRUE(gate.admits(command_class::set, a, t0));  // no rule for settings
  // Exactly 60 s after the first warning the next one is due. The refusal at 59 s did not restart
  // the minute; the one at 61 s falls into the new minute and stays silent.
  EXPECT_FALSE(gate.admits(command_class::system, a, t0 + 60s));
  EXPECT_FALSE(gate.admits(command_class::system, a, t0 + 61s));
  const std::string text_a = "3/0 Refused system command: Not permitted from 198.51.100.1";
  const std::string text_b = "3/0 Refused system command: Not permitted from 198.51.100.2";
  EXPECT_EQ(events.events(), (std::vector<std::string>{text_a, text_b, text_a}));
}

TEST(SourceGate, AFloodOfSourcesIsRememberedWithinBounds) {
  mc::source_gate gate;
  mc::source_rules rules;
  rules.read = mc::source_list::parse("loopback");
  gate.set_rules(rules);
  tarv::testing::event_recorder events;
  const auto t0 = mc::source_gate::clock::time_point{} + 1000h;
  // Ten sources more than the gate remembers, so it has to forget some of them on the way.
  const std::size_t many = mc::source_gate::remembered_sources + 10;
  for (std::uint32_t i = 0; i < many; ++i) gate.admits(command_class::read, net::ipv4(0xC6336400u + i), t0);
  // A full memory does not silence new sources: those past the bound get their warning as well.
  EXPECT_EQ(events.events().size(), many);
  // The newest are still remembered within their minute.
  gate.admits(command_class::read, net::ipv4(0xC6336400u + static_cast<std::uint32_t>(many) - 1), t0 + 1s);
  // The last source was warned about one second earlier. Had the gate made room by forgetting its
  // newest entry, there would be one more event.
  EXPECT_EQ(events.events().size(), many);
}

}  // namespace
