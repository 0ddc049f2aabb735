// The alarm rules as a table: a unit's state in, the conditions that hold out.

#include "fleet/alarms/alarm_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "fleet/collector/schedule.h"

namespace {

using namespace fleet;
using namespace fleet::alarms;

// Tests the alarm rules and the poll timing as plain functions, with no store or network. Each
// table row starts from the healthy state built here, changes a few fields and compares everything
// conditions() finds, in order. Further tests vary the pushed configuration, pass events through
// event_conditions(), which needs no unit state, and walk next_interval() through its alarm and
// backoff cases.
unit_state answering() {
  unit_state s;
  s.polled = 100;
  s.transmit = true;
  s.area = 1;
  s.area_text = "Atlantic West(Open Sea)";
  s.config_state = "known";
  return s;
}

// One row of the table. kinds is the whole expected list in order, so an extra condition fails the
// row as surely as a missing one. first_text is compared only when something was found, so rows
// that expect nothing leave it empty.
struct rule_case {
  const char* what;
  std::function<void(unit_state&)> change;
  std::vector<std::string> kinds;
  std::string first_text;
};

TEST(alarm_rules, each_condition_from_the_units_state) {
  const std::vector<rule_case> cases = {
      {"all well", [](unit_state&) {}, {}, ""},
      {"never answered", [](unit_state& s) { s.polled.reset(); }, {}, ""},
      {"silent", [](unit_state& s) { s.misses = 3; }, {"silent"}, "no answer to 3 polls in a row"},
      {"silent hides the rest",
       [](unit_state& s) {
         // The blockage set below would raise an alarm by itself. With four misses only the
         // silence may be reported.
         s.misses = 4;
         s.transmit = false;
         s.reason = "acu blockage";
       },
       {"silent"},
       "no answer to 4 polls in a row"},
      {"two misses are not silence", [](unit_state& s) { s.misses = 2; }, {}, ""},
      {"blockage",
       [](unit_state& s) {
         // This reason gets a kind and a fixed text of its own. The other reasons in the table
         // come out as transmit-inhibited, with the reason copied into the text.
         s.transmit = false;
         s.reason = "acu blockage";
       },
       {"blockage"},
       "the antenna is blocked: transmission inhibited"},
      {"inhibited with its reason",
       [](unit_state& s) {
         s.transmit = false;
         s.reason = "near shoreline";
       },
       {"transmit-inhibited"},
       "transmission inhibited: near shoreline"},
      {"handoff failed",
       [](unit_state& s) {
         // The unit is still on area 1 while the handoff aimed at area 2, so the failure stands.
         s.handoff_outcome = "failed";
         s.handoff_area = 2;
         s.handoff_text = "to area 2 bound 1: modem did not answer";
       },
       {"handoff-failed"},
       "handoff failed: to area 2 bound 1: modem did not answer"},
      {"a later handoff done clears it", [](unit_state& s) { s.handoff_outcome = "done"; }, {}, ""},
      {"on the area it was handing off to, transmitting",
       [](unit_state& s) {
         // The failed handoff aimed at area 1, where the unit already is and transmits, so there
         // is nothing left to report.
         s.handoff_outcome = "failed";
         s.handoff_area = 1;
       },
       {},
       ""},
      {"on that area, but not transmitting",
       [](unit_state& s) {
         // Being on the right area is not enough without transmission. Both conditions hold, and
         // the inhibition must come first.
         s.handoff_outcome = "failed";
         s.handoff_area = 1;
         s.transmit = false;
         s.reason = "err acu poll";
       },
       {"transmit-inhibited", "handoff-failed"},
       "transmission inhibited: err acu poll"},
      {"no usable beam",
       [](unit_state& s) {
         // transmit stays true here, so a missing beam is reported even for a unit that says it
         // transmits.
         s.area = 7;
         s.area_text = "none";
       },
       {"no-usable-beam"},
       "no usable beam: the unit has no current service area"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each row keeps one row's change out of the next.
    unit_state s = answering();
    c.change(s);
    const std::string group = "north";
    // The 3 is the number of misses that counts as silence. The nullopt means nothing was pushed
    // to the group, which keeps the configuration rule out of this table.
    const auto found = conditions({s, 3, group, std::nullopt, ""});
    std::vector<std::string> kinds;
    for (const auto& f : found) kinds.push_back(f.kind);
    EXPECT_EQ(kinds, c.kinds);
    if (!found.empty()) {
      EXPECT_EQ(found[0].text, c.first_text);
    }
  }
}

TEST(alarm_rules, the_configuration_differs_from_the_groups_when_it_is_not_the_one_pushed) {
  const std::string group = "north";
  unit_state s = answering();
  EXPECT_TRUE(conditions({s, 3, group, std::nullopt, "abc"}).empty()) << "nothing pushed to the group";
  EXPECT_TRUE(conditions({s, 3, group, std::string("abc"), "abc"}).empty());
  const auto other = conditions({s, 3, group, std::string("abc"), "def"});
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].text, "configuration differs from group north's");
  // The two configurations match again below, yet the condition holds: the state "changed" is
  // enough by itself.
  s.config_state = "changed";
  EXPECT_EQ(conditions({s, 3, group, std::string("abc"), "abc"}).at(0).text,
            "configuration differs from group north's (changed by another tool)");
  EXPECT_EQ(conditions({answering(), 3, group, std::string("abc"), ""}).at(0).text,
            "configuration differs from group north's (not known)");
}

TEST(alarm_rules, events_of_severity_major_or_worse_raise_alarms) {
  // The second number is the severity, and lower is worse: 0 and 1 raise alarms, 2 and 4 do not.
  const std::vector<editor::event_record> events = {
      {10, 0, 0, "Fatal"}, {11, 1, 4, "service-areas: bad line"}, {12, 2, 2, "minor"}, {13, 4, 0, "Started."}};
  const auto found = event_conditions(events);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].severity, alarm_severity::critical);
  EXPECT_EQ(found[1].subject, "11:service-areas: bad line");
}

TEST(schedule, the_interval_shortens_in_alarm_and_backs_off_when_silent) {
  using namespace std::chrono_literals;
  fleet::collector::poll_timing t;  // 60 s, 15 s in alarm, 900 s at most, silent after 3
  using fleet::collector::next_interval;
  EXPECT_EQ(next_interval(t, 0s, 0, false), 60s);
  EXPECT_EQ(next_interval(t, 0s, 0, true), 15s);
  // An interval of 0s means the unit has none of its own and takes the default. Here its own 300 s
  // replaces the 60 s.
  EXPECT_EQ(next_interval(t, 300s, 0, false), 300s);
  EXPECT_EQ(next_interval(t, 5s, 0, true), 5s) << "a unit's own shorter interval stays";
  EXPECT_EQ(next_interval(t, 0s, 2, false), 60s);
  // The third miss starts the backoff, and each further miss doubles it: 120 s, 240 s, 480 s, then
  // 960 s, which the limit cuts to 900 s.
  EXPECT_EQ(next_interval(t, 0s, 3, false), 120s);
  EXPECT_EQ(next_interval(t, 0s, 4, true), 240s) << "silent: no faster polls for its alarm";
  EXPECT_EQ(next_interval(t, 0s, 6, false), 900s);
  // Sixty misses would mean 58 doublings of 60 s, more than a signed 64-bit count can hold, so the
  // limit has to take effect before the multiplication overflows.
  EXPECT_EQ(next_interval(t, 0s, 60, false), 900s);
  EXPECT_EQ(next_interval(t, 1200s, 5, false), 1200s) << "never below its own interval";
  // Whatever its id, a unit's first poll must fall within one interval of the start.
  for (std::int64_t id = 1; id < 200; ++id) EXPECT_LT(fleet::collector::first_offset(id, 60s), 60s);
}

}  // namespace
