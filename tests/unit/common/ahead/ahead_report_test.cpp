// The look-ahead report: its wire form, read back whole, refused when cut
// short or unknown, and the words people and scripts read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "common/ahead/ahead_report.h"

namespace {

using namespace kvnd::ahead;
using testing::HasSubstr;

// Positions are in millionths of a degree, longitude before latitude: -2600000 is 2.6W. The other
// tests alter copies of this report and expect texts worked out from its numbers, so a change here
// reaches most of them.
report sample() {
  report r;
  r.time = 1700000000;
  r.course = course_state::steady;
  r.course_degrees = 71.25;
  r.speed_knots = 12.5;
  r.heading_rate = 0.4;
  r.longitude = -2600000;
  r.latitude = 50030000;
  r.lookahead_minutes = 60;
  r.looked_seconds = 3600;
  r.min_elevation = 5;
  r.zones = "170-190;250-280@30";
  // The relative azimuth is not the azimuth minus the course (214.07 - 71.25 = 142.82), so a text
  // that recomputed it instead of using the field would fail.
  r.current = {true, 1, "Atlantic West", 214.07, 143.3, 27.06, "170-190"};
  // After the kind come seconds ahead, longitude, latitude, area, bound, reason and coordinated
  // area. The 1380, 2460 and 3300 seconds are 23, 41 and 55 minutes.
  r.events = {{event_kind::handoff, 1380, -2100000, 49500000, 2, 1, 0, 0, "Europe East"},
              {event_kind::mute, 2460, -1300000, 50160000, 2, 1, 2, 7, "Europe East"},
              {event_kind::mute_end, 3300, -200000, 50330000, 2, 1, 2, 7, "Europe East"}};
  return r;
}

// Returns just the bytes written, not the whole buffer; the tests below cut at the end and count
// offsets back from it.
std::vector<std::uint8_t> wire(const report& r) {
  std::array<std::uint8_t, 2048> buffer;
  io::packet::output_stream out(buffer.data(), buffer.size());
  write_report(out, r);
  return {buffer.data(), buffer.data() + out.written()};
}

TEST(ahead_report, reads_back_what_was_written_and_underflows_when_cut) {
  const auto bytes = wire(sample());
  io::packet::input_stream in(bytes.data(), bytes.size());
  EXPECT_EQ(read_report(in), sample());
  EXPECT_EQ(in.remaining(), 0u);
  // Tries each proper prefix, the empty one included, so a field read without a length check shows
  // up wherever it lies.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    io::packet::input_stream cut(bytes.data(), length);
    EXPECT_THROW(read_report(cut), io::underflow) << length;
  }
  EXPECT_LT(bytes.size(), 1400u) << "one reply datagram holds it";
}

TEST(ahead_report, an_unknown_course_or_event_is_refused) {
  auto bytes = wire(sample());
  // The time fills bytes 0 to 3.
  bytes[4] = 4;  // the course state, after the time
  io::packet::input_stream course(bytes.data(), bytes.size());
  EXPECT_THROW(read_report(course), std::runtime_error);
  report one = sample();
  // With a single event left, its record ends the message and can be found by counting from the
  // back.
  one.events.resize(1);
  auto event_bytes = wire(one);
  // The sum is 41: the kind byte and the 40 after it, the last 11 being "Europe East". Changing
  // the sample's area name or the event's wire form changes this sum.
  const std::size_t kind_at = event_bytes.size() - (1 + 4 + 4 + 4 + 4 + 4 + 1 + 4 + 4 + 11);
  // Handoff is 1 on the wire. Should the offset no longer fit, the test stops here instead of
  // damaging some other byte and passing for the wrong reason.
  ASSERT_EQ(event_bytes[kind_at], 1);
  // 0 lies just below handoff's 1, and 6 tests the upper side. The rest of the message stays
  // valid, so the kind alone causes the refusal.
  for (std::uint8_t wrong : {0, 6}) {
    event_bytes[kind_at] = wrong;
    io::packet::input_stream in(event_bytes.data(), event_bytes.size());
    EXPECT_THROW(read_report(in), std::runtime_error) << int(wrong);
  }
}

// Each row changes one thing in the sample, and the line is built from the first event. "[2(1)]"
// is area 2, bound 1.
TEST(ahead_report, the_next_line_of_the_status) {
  struct row {
    const char* name;
    report r;
    std::string line;
  };
  report none = sample();
  none.events.clear();
  report turning = sample();
  turning.course = course_state::changing;
  report soon = sample();
  soon.events.front().seconds = 42;
  report later = sample();
  // 11110 seconds: the text gives 3 h 5 min and drops the last 10 seconds.
  later.events.front().seconds = 3 * 3600 + 5 * 60 + 10;
  report still = sample();
  // The events stay in place, which shows that a missing course takes precedence over them.
  still.course = course_state::drifting;
  report fresh = sample();
  fresh.course = course_state::too_few_positions;
  report south_east = sample();
  // Positive longitude is east and negative latitude south: 151.214 becomes 151.2E and -33.858
  // becomes 33.9S. The area name is empty, and the expected line names no satellite.
  south_east.events = {{event_kind::coverage_lost, 600, 151214000, -33858000, 1, 1, 0, 0, ""}};
  const row rows[] = {
      {"a handoff", sample(), "next: handoff to [2(1)] Europe East in 23 min at 49.5N 2.1W"},
      {"turning", turning, "next: handoff to [2(1)] Europe East in 23 min at 49.5N 2.1W (course changing)"},
      {"within a minute", soon, "next: handoff to [2(1)] Europe East in 42 s at 49.5N 2.1W"},
      {"hours away", later, "next: handoff to [2(1)] Europe East in 3 h 5 min at 49.5N 2.1W"},
      {"nothing", none, "next: nothing within 60 min"},
      {"drifting", still, "next: no course (stationary or drifting)"},
      {"just started", fresh, "next: no course (too few positions yet)"},
      {"the other hemispheres", south_east, "next: loss of all coverage in 10 min at 33.9S 151.2E"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(next_line(r.r), r.line);
  }
}

TEST(ahead_report, events_in_words) {
  const report r = sample();
  EXPECT_EQ(event_text(r.events[1]), "transmit mute (coordinated area 7)");
  EXPECT_EQ(event_text(r.events[2]), "transmit resumes (coordinated area 7 behind)");
  event e = r.events[1];
  // The coordinated area is still 7 here, yet the text must not mention it: it belongs to reason
  // 2.
  e.reason = 3;
  EXPECT_EQ(event_text(e), "transmit mute (shoreline)");
  e.reason = 4;
  EXPECT_EQ(event_text(e), "transmit mute (elevation)");
  // Reason 4 is left over from the step before and must not show in a transition's text.
  e.kind = event_kind::bound_transition;
  EXPECT_EQ(event_text(e), "bound transition to [2(1)] Europe East");
  EXPECT_EQ(sight_text(r.current), "az 214.1° (rel 143.3°) el 27.1°, inside blockage zone 170-190");
  // A default sight has its leading flag unset, which means no satellite.
  EXPECT_EQ(sight_text({}), "no current satellite");

  // 71.25 appears as 71.2 because it is exact in binary and the tie rounds to the even digit.
  const std::string text = format_text(r);
  EXPECT_THAT(text,
              testing::StartsWith("course:    steady, 71.2° at 12.5 kn from 50.0N 2.6W (heading turning 0.4°/min)\n"
                                  "satellite: 1 Atlantic West, az 214.1° (rel 143.3°) el 27.1°, inside blockage "
                                  "zone 170-190\n"
                                  "ahead:     60 min, minimum elevation 5.0°, blockage zones 170-190;250-280@30\n"));
  // The leading newline and indent pin the event to a line of its own; 2460 / 60 gives the 41.
  EXPECT_THAT(text, HasSubstr("\n  in 41 min  transmit mute (coordinated area 7) at 50.2N 1.3W"));
  report fast = r;
  // 150 seconds are 2.5 minutes, less than the 60 asked, so both figures appear. In the sample
  // 3600 seconds match the 60 minutes and one is enough.
  fast.looked_seconds = 150;
  EXPECT_THAT(format_text(fast), HasSubstr("ahead:     60 min asked, 2.5 min sailed at this speed"));

  const std::string json = format_json(r);
  // The whole object must stay on one line.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  // JSON keeps the second decimal, 71.25, where the text above rounds it away.
  EXPECT_THAT(json, HasSubstr("\"course\":\"steady\",\"course_degrees\":71.25,\"speed_knots\":12.50"));
  EXPECT_THAT(json, HasSubstr("\"satellite\":{\"area\":1,\"area_text\":\"Atlantic West\",\"azimuth\":214.07,"
                              "\"relative_azimuth\":143.30,\"elevation\":27.06,\"blockage_zone\":\"170-190\"}"));
  EXPECT_THAT(json, HasSubstr("\"next\":\"next: handoff to [2(1)] Europe East in 23 min at 49.5N 2.1W\""));
  // Positions leave the integer form here: -1300000 is printed as -1.300000 degrees.
  EXPECT_THAT(json,
              HasSubstr("{\"kind\":\"mute\",\"seconds\":2460,\"longitude\":-1.300000,\"latitude\":50.160000,"
                        "\"area\":2,\"bound\":1,\"area_text\":\"Europe East\",\"reason\":2,\"coordinated_area\":7,"
                        "\"text\":\"transmit mute (coordinated area 7)\"}"));
  // Without a satellite the key remains with null, so a reader cannot mistake zeros for a real
  // bearing.
  report unseen = r;
  unseen.current = {};
  EXPECT_THAT(format_json(unseen), HasSubstr("\"satellite\":null"));
}

}  // namespace
