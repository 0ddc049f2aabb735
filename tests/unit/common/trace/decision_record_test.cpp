// The decision trace's records: their wire form, read back whole, refused
// when cut short or unknown, and how people and scripts see them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "common/trace/decision_record.h"

namespace {

using namespace kvnd::trace;
using testing::HasSubstr;

// The text and JSON tests below spell out these values, so a change here has to be made there too.
// Coordinates are in millionths of a degree, with west negative: -2000000 is shown as 2.000000 W.
// The inner quotes in detail are there for the JSON escaping, and one candidate is chosen while
// the other is refused with a note.
decision_record sample() {
  decision_record r;
  r.sequence = 7;
  r.time = 1700000000;
  r.kind = decision_kind::handoff;
  r.fired = rule::left_coverage;
  r.result = outcome::failed;
  r.result_text = "Invalid ACU type!";
  r.from_area = 1;
  r.from_bound = 2;
  r.to_area = 2;
  r.to_bound = 1;
  r.transmit = true;
  r.longitude = -2000000;
  r.latitude = 49500000;
  r.acu_state = 0;
  r.disposition = 1;
  r.decision_us = 85;
  r.action_ms = 1250;
  r.detail = "a \"quoted\" word";
  r.candidates = {{2, 1, true, true, ""}, {4, 1, false, false, "its band X is not the antenna's band Ku"}};
  r.candidates_left_out = 3;
  return r;
}

// The bytes are copied into a vector because the buffer ends with this function. A record that
// takes more than 4096 bytes would make the writer throw.
std::vector<std::uint8_t> wire(const decision_record& r) {
  std::array<std::uint8_t, 4096> buffer;
  io::packet::output_stream out(buffer.data(), buffer.size());
  write_decision(out, r);
  return {buffer.data(), buffer.data() + out.written()};
}

TEST(decision_record, reads_back_what_was_written) {
  const auto bytes = wire(sample());
  io::packet::input_stream in(bytes.data(), bytes.size());
  EXPECT_EQ(read_decision(in), sample());
  // No bytes left over means that the reader and the writer agree on the length as well as on the
  // values.
  EXPECT_EQ(in.remaining(), 0u);
}

// Every proper prefix is tried, the empty one included, so no trailing field can be treated as
// optional. The length is printed to show which field let a short record through.
TEST(decision_record, a_record_cut_short_underflows_at_every_length) {
  const auto bytes = wire(sample());
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    io::packet::input_stream in(bytes.data(), length);
    EXPECT_THROW(read_decision(in), io::underflow) << length;
  }
}

TEST(decision_record, an_unknown_rule_is_refused) {
  auto bytes = wire(sample());
  // The index depends on the width of the fields before the rule; if one of them changes, this
  // line would damage another field.
  bytes[9] = 42;  // the rule, after sequence, time and kind
  io::packet::input_stream in(bytes.data(), bytes.size());
  EXPECT_THROW(read_decision(in), std::runtime_error);
  // The boundary value catches a range check that is off by one, which 42 would not. It has to
  // rise when a rule is added.
  bytes[9] = 13;
  io::packet::input_stream next(bytes.data(), bytes.size());
  EXPECT_THROW(read_decision(next), std::runtime_error) << "the first value past the last rule";
}

TEST(decision_record, the_rules_that_hold_transmission_off_after_a_zone) {
  // The first pair names its type so that the element type of the list can be deduced; the second
  // is converted to it.
  for (const auto& [fired, name] :
       {std::pair{rule::resume_wait, "resume-wait"}, {rule::resume_margin, "resume-margin"}}) {
    decision_record r = sample();
    r.kind = decision_kind::transmit;
    r.fired = fired;
    const auto bytes = wire(r);
    io::packet::input_stream in(bytes.data(), bytes.size());
    EXPECT_EQ(read_decision(in).fired, fired);
    EXPECT_STREQ(rule_name(fired), name);
    EXPECT_THAT(format_json(r), HasSubstr(std::string("\"rule\":\"") + name + "\""));
  }
  EXPECT_THAT(rule_text(rule::resume_wait), HasSubstr("INHIBIT-RESUME-SECONDS"));
  EXPECT_THAT(rule_text(rule::resume_margin), HasSubstr("SHORELINE-RESUME-MARGIN"));
}

// The worst case: every text is longer than its limit and the candidate list is full. Raising one
// of the limits or the number of kept candidates can push the record past the size checked at the
// end.
TEST(decision_record, clipped_records_fit_one_reply) {
  decision_record r = sample();
  r.result_text = std::string(1000, 'x');
  r.detail = std::string(1000, 'y');
  r.candidates.assign(kept_candidates, candidate_note{1, 1, false, false, std::string(500, 'z')});
  const decision_record small = clipped(r);
  // The size equals the limit exactly, so a long text is cut there and not dropped.
  EXPECT_EQ(small.result_text.size(), longest_text);
  EXPECT_EQ(small.candidates.front().note.size(), longest_note);
  EXPECT_LT(wire(small).size(), 1400u) << "one reply datagram holds it";
}

TEST(decision_record, people_read_the_rule_and_the_candidates) {
  const std::string text = format_text(sample());
  // The time 1700000000 is printed in UTC, so the result does not depend on the time zone of the
  // machine. The duration shown is action_ms, 1250, and not decision_us.
  EXPECT_THAT(text, testing::StartsWith("#7  2023-11-14 22:13:20 UTC  handoff 1(2) -> 2(1): failed in 1250 ms "
                                        "(Invalid ACU type!)\n"));
  // The leading newline in this and the following patterns ties each to the start of a line, so
  // the indentation is checked as well.
  EXPECT_THAT(text, HasSubstr("\n  rule       left-coverage: the current area's bounds no longer hold the vessel"));
  EXPECT_THAT(text, HasSubstr("\n  vessel     49.500000 N  2.000000 W, antenna tracking, transmit allowed"));
  EXPECT_THAT(text, HasSubstr("\n    2(1)  chosen"));
  EXPECT_THAT(text, HasSubstr("\n    4(1)  refused: its band X is not the antenna's band Ku"));
  EXPECT_THAT(text, HasSubstr("\n    and 3 more"));
}

TEST(decision_record, scripts_get_one_json_object) {
  const std::string json = format_json(sample());
  // One record stays on one line, so output of many records can be split at newlines.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_THAT(json, HasSubstr("\"rule\":\"left-coverage\""));
  EXPECT_THAT(json, HasSubstr("\"outcome\":\"failed\",\"outcome_text\":\"Invalid ACU type!\""));
  EXPECT_THAT(json, HasSubstr("\"from\":{\"area\":1,\"bound\":2},\"to\":{\"area\":2,\"bound\":1}"));
  // Coordinates are bare numbers with six decimals, not quoted strings.
  EXPECT_THAT(json, HasSubstr("\"longitude\":-2.000000,\"latitude\":49.500000"));
  EXPECT_THAT(json, HasSubstr("\"detail\":\"a \\\"quoted\\\" word\""));
  EXPECT_THAT(json, HasSubstr("{\"area\":4,\"bound\":1,\"usable\":false,\"chosen\":false,"
                              "\"note\":\"its band X is not the antenna's band Ku\"}"));
}

}  // namespace
