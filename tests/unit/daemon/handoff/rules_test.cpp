// The handoff engine's rules as tables, without sockets, files or a queue:
// the transmit decision, the modem's report, the blockage bookkeeping, the
// usability test, the selection with its blockage ordering, the re-pointing
// check and the events of a tick.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "daemon/handoff/rules.h"

namespace {

namespace handoff = kvnd::handoff;
using handoff::candidate;
using handoff::flag_change;
using handoff::selection_action;
using kvnd::category;
using kvnd::severity;
using kvnd::acu::acu_state;
using testing::ElementsAre;
using testing::IsEmpty;

// Turns a change into words so that a failed comparison in the transmit test prints "forbid"
// instead of a bare enumerator value. The switch has no default, and a value outside the three
// enumerators falls through to "?".
std::string name_of(flag_change c) {
  switch (c) {
    case flag_change::keep:
      return "keep";
    case flag_change::forbid:
      return "forbid";
    case flag_change::by_position:
      return "by position";
  }
  return "?";
}

// The change to the flag and the decision to send are separate answers, and each row checks both.
// Blockage is tolerated for two polls and forbids at the third. Failed antenna polls are tolerated
// up to two and forbid at three, but only with the inhibit on.
TEST(handoff_rules, transmit) {
  struct row {
    const char* name;
    handoff::transmit_facts facts;
    flag_change change;
    bool send;
  };
  // The arguments fill transmit_facts by position, so the parameter order here has to follow the
  // member order of that struct. The two failure counts are neighbours of the same type, and
  // swapping them would compile.
  const auto facts = [](bool polled, std::uint32_t acu_failures, std::uint32_t modem_failures, bool inhibit,
                        handoff::antenna_state state, int blockage) {
    return handoff::transmit_facts{polled, acu_failures, modem_failures, inhibit, state, blockage};
  };
  // The last two rows show that sending depends on the modem alone: one failed modem read stops it
  // even when the change is forbid. With the antenna at 5 failures and the modem at 5, the flag
  // still goes to forbid while nothing is sent.
  const row rows[] = {
      {"tracking: the geography decides", facts(true, 0, 0, true, acu_state::tracking, 0), flag_change::by_position,
       true},
      {"first blockage poll", facts(true, 0, 0, true, acu_state::blockage, 1), flag_change::by_position, true},
      {"second blockage poll", facts(true, 0, 0, true, acu_state::blockage, 2), flag_change::by_position, true},
      {"third blockage poll", facts(true, 0, 0, true, acu_state::blockage, 3), flag_change::forbid, true},
      {"searching", facts(true, 0, 0, true, acu_state::searching, 0), flag_change::forbid, true},
      {"failure", facts(true, 0, 0, true, acu_state::failure, 0), flag_change::forbid, true},
      {"unknown state value", facts(true, 0, 0, true, acu_state::unknown, 0), flag_change::forbid, true},
      {"antenna failed twice, modem read", facts(false, 2, 0, true, acu_state::tracking, 0), flag_change::keep, true},
      {"antenna failed thrice, inhibit on", facts(false, 3, 0, true, acu_state::tracking, 0), flag_change::forbid,
       true},
      {"antenna failed thrice, inhibit off", facts(false, 3, 0, false, acu_state::tracking, 0), flag_change::keep,
       true},
      {"antenna never answered", facts(false, 1000, 0, true, std::nullopt, 0), flag_change::forbid, true},
      {"modem not read: nothing is sent", facts(false, 0, 1, true, acu_state::tracking, 0), flag_change::keep, false},
      {"neither answers", facts(false, 5, 5, true, acu_state::tracking, 0), flag_change::forbid, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const handoff::transmit_step step = handoff::decide_transmit(r.facts);
    // Comparing the names instead of the enumerators gives a readable message; the two sides match
    // exactly when the changes do, as long as the names stay distinct.
    EXPECT_EQ(name_of(step.change), name_of(r.change));
    EXPECT_EQ(step.send, r.send);
  }
  EXPECT_TRUE(handoff::allowed_at(kvnd::geo::transmit_allowed));
  // An undetermined position counts as not allowed, just like the two zones that forbid outright.
  for (auto d : {kvnd::geo::undetermined, kvnd::geo::coordinated_area_forbids, kvnd::geo::near_shoreline}) {
    EXPECT_FALSE(handoff::allowed_at(d)) << d;
  }
}

// One tick of a track past a zone: what the geography said at its limits,
// and what the hold makes of it.
struct hold_tick {
  // Seconds since the start of the track, turned into milliseconds for the engine. Rows have to be
  // in ascending time, because the hold measures the time outside from one row to a later one.
  std::int64_t seconds;
  std::optional<kvnd::geo::disposition> at_limit;  // nothing: the tick did not look (antenna not tracking)
  // The coordinated area found at this tick, 7 in the rows inside one and 0 elsewhere. After
  // leaving, the row has 0 again although the hold still stands for area 7.
  std::uint32_t area;
  // What the margin callback answers if the engine asks it. In a row where it is not asked the
  // value has no effect.
  bool beyond_margin;
  // The disposition after the hold has been applied. While held it repeats the zone that was left,
  // even though at_limit already says transmit_allowed.
  kvnd::geo::disposition decided;
  handoff::hold_reason held_by;
  // True at the first held tick of a hold and false afterwards. Going back into the zone does not
  // arm it again; in the rows below it returns only after transmission has resumed.
  bool trace_hold;
};

// Plays the ticks in order and carries the hold from each one into the next, so a row's expected
// values depend on all the rows before it. Inserting or removing a tick can change the results of
// later ones.
void sail_past(const char* name, const handoff::resume_rules& rules, const std::vector<hold_tick>& ticks) {
  SCOPED_TRACE(name);
  using kvnd::geo::near_shoreline;
  handoff::transmit_hold hold;
  for (const hold_tick& t : ticks) {
    SCOPED_TRACE("at " + std::to_string(t.seconds) + " s");
    if (!t.at_limit) {
      // A tick without a lookup passes only through unchecked(), which alters the hold for later
      // ticks. The row's expected decision, reason and trace flag are not compared.
      hold = handoff::unchecked(hold);
      continue;
    }
    // Set by the callback below, to tell whether the engine consulted the margin at this tick.
    bool asked = false;
    const handoff::geography_step step =
        handoff::hold_transmit(hold, *t.at_limit, t.area, t.seconds * 1000, rules, [&] {
          asked = true;
          return t.beyond_margin;
        });
    EXPECT_EQ(step.disposition, t.decided);
    EXPECT_EQ(step.held_by, t.held_by);
    EXPECT_EQ(step.trace_hold, t.trace_hold);
    // At this point hold is still the one that went into the step, so its zone is the zone being
    // left. Assigning step.hold any earlier would make the first check look at the wrong state.
    // The margin is asked only with a margin configured and only once the limit itself allows
    // transmission.
    if (asked) {
      EXPECT_EQ(hold.zone, near_shoreline) << "the margin is asked after shoreline proximity only";
      EXPECT_GT(rules.shoreline_margin_km, 0.0);
      EXPECT_EQ(*t.at_limit, kvnd::geo::transmit_allowed);
    }
    hold = step.hold;
  }
}

// Each call below is a track of its own with a fresh hold. The rules are the time to stay outside
// in milliseconds and the extra distance from shore in kilometres; a zero switches that condition
// off.
TEST(handoff_rules, transmission_resumes_only_well_clear_of_a_zone) {
  using kvnd::geo::coordinated_area_forbids;
  using kvnd::geo::near_shoreline;
  using kvnd::geo::transmit_allowed;
  using reason = handoff::hold_reason;
  constexpr auto none = reason::none;
  constexpr auto wait = reason::resume_wait;
  constexpr auto margin = reason::resume_margin;

  // With both conditions off, the first tick outside allows transmission again, and no hold is
  // reported or traced for either kind of zone.
  sail_past("without resume rules: at once, as ever", {0, 0},
            {{0, near_shoreline, 0, false, near_shoreline, none, false},
             {1, transmit_allowed, 0, false, transmit_allowed, none, false},
             {2, coordinated_area_forbids, 7, false, coordinated_area_forbids, none, false},
             {3, transmit_allowed, 0, false, transmit_allowed, none, false}});

  // The time runs from the first tick outside, and each return to the zone discards it. The last
  // exit is at 5 s, so 34 s is 29 s outside and still held, while 35 s is exactly 30 s and
  // resumes. At 20 s the margin is met with 15 s gone, so the reason changes from margin to wait.
  // The hold at 37 s is traced again because transmission had resumed in between.
  sail_past("shore: noise at the limit, then out by the margin and the time", {30000, 1.0},
            {{0, near_shoreline, 0, false, near_shoreline, none, false},
             {1, transmit_allowed, 0, false, near_shoreline, margin, true},
             {2, near_shoreline, 0, false, near_shoreline, none, false},
             {3, transmit_allowed, 0, false, near_shoreline, margin, false},
             {4, near_shoreline, 0, false, near_shoreline, none, false},
             {5, transmit_allowed, 0, false, near_shoreline, margin, false},
             {20, transmit_allowed, 0, true, near_shoreline, wait, false},
             {34, transmit_allowed, 0, true, near_shoreline, wait, false},
             {35, transmit_allowed, 0, true, transmit_allowed, none, false},
             {36, near_shoreline, 0, false, near_shoreline, none, false},
             {37, transmit_allowed, 0, true, near_shoreline, wait, true}});

  // At 100 s the vessel has been out for 99 s, yet the margin still holds it. Once the margin is
  // met at 101 s transmission resumes at once: meeting it does not start the time again.
  sail_past("shore: out long enough, but not by the margin", {30000, 1.0},
            {{0, near_shoreline, 0, false, near_shoreline, none, false},
             {1, transmit_allowed, 0, false, near_shoreline, margin, true},
             {100, transmit_allowed, 0, false, near_shoreline, margin, false},
             {101, transmit_allowed, 0, true, transmit_allowed, none, false}});

  // With a zero time, the first tick beyond the margin resumes, here one second after leaving the
  // zone.
  sail_past("shore: the margin alone", {0, 1.0},
            {{0, near_shoreline, 0, false, near_shoreline, none, false},
             {1, transmit_allowed, 0, false, near_shoreline, margin, true},
             {2, transmit_allowed, 0, true, transmit_allowed, none, false}});

  // The callback would answer false at every tick, yet transmission resumes at 31 s, 30 s after
  // the exit at 1 s. A coordinated area has no distance condition, so the reason is wait from the
  // first held tick.
  sail_past("a coordinated area: the time alone, whatever the margin", {30000, 1.0},
            {{0, coordinated_area_forbids, 7, false, coordinated_area_forbids, none, false},
             {1, transmit_allowed, 0, false, coordinated_area_forbids, wait, true},
             {30, transmit_allowed, 0, false, coordinated_area_forbids, wait, false},
             {31, transmit_allowed, 0, false, transmit_allowed, none, false}});

  // The hold takes over the latest zone. At 2 s the reason is the margin, which applies to the
  // shore only; had area 7 still been the zone, it would be the wait.
  sail_past("from the area to the shore: the shore holds", {30000, 1.0},
            {{0, coordinated_area_forbids, 7, false, coordinated_area_forbids, none, false},
             {1, near_shoreline, 0, false, near_shoreline, none, false},
             {2, transmit_allowed, 0, false, near_shoreline, margin, true}});

  // The lookup missing at 20 s drops the start of the time outside but keeps the hold. Counted
  // from 1 s, the tick at 40 s would already resume; counted from 40 s, 69 s is 29 s and held, and
  // 70 s resumes. The flag stays false at 40 s because this hold was already traced.
  sail_past("a tick that does not look starts the time outside again", {30000, 0},
            {{0, coordinated_area_forbids, 7, false, coordinated_area_forbids, none, false},
             {1, transmit_allowed, 0, false, coordinated_area_forbids, wait, true},
             {20, std::nullopt, 0, false, transmit_allowed, none, false},
             {40, transmit_allowed, 0, false, coordinated_area_forbids, wait, false},
             {69, transmit_allowed, 0, false, coordinated_area_forbids, wait, false},
             {70, transmit_allowed, 0, false, transmit_allowed, none, false}});
}

// The wording depends on the hold before the tick as well as on the step: with no hold before, the
// text says where the vessel is, and with one it says what was left and what is still needed.
// Allowed with no hold before gives an empty text.
TEST(handoff_rules, what_the_geography_looked_at_in_words) {
  using kvnd::geo::coordinated_area_forbids;
  using kvnd::geo::near_shoreline;
  using kvnd::geo::transmit_allowed;
  const handoff::resume_rules rules{30000, 1.0};
  // Outside since 5000 ms. With the clock at 12000 ms in the call below, this makes the "7 s" in
  // the expected texts.
  const handoff::transmit_hold shore{near_shoreline, 0, 5000, true};
  const handoff::transmit_hold area_seven{coordinated_area_forbids, 7, 5000, true};
  const handoff::transmit_hold none;
  struct row {
    const char* name;
    handoff::transmit_hold before;
    handoff::geography_step step;
    handoff::resume_rules rules;
    // An addition to the shoreline distance taken from the map data. At 0 the text leaves it out
    // altogether.
    double segment_margin_km;
    std::string text;
  };
  // The 13.25 km is the 12 km limit plus 0.25 km segment margin plus 1.0 km resume margin. A
  // coordinated area mentions only the time, and with empty rules the text gives neither a time
  // nor a distance, although the hold has a start time.
  const row rows[] = {
      {"entering shoreline proximity",
       none,
       {near_shoreline, 0, shore, handoff::hold_reason::none, false},
       rules,
       0.25,
       "shoreline within 12 km + 0.25 km (half the database's longest segment)"},
      {"entering it without a segment record",
       none,
       {near_shoreline, 0, shore, handoff::hold_reason::none, false},
       rules,
       0,
       "shoreline within 12 km"},
      {"entering the area",
       none,
       {coordinated_area_forbids, 7, area_seven, handoff::hold_reason::none, false},
       rules,
       0.25,
       "inside coordinated area 7"},
      {"held by the margin",
       shore,
       {near_shoreline, 0, shore, handoff::hold_reason::resume_margin, true},
       rules,
       0.25,
       "out of shoreline proximity for 7 s: resumes once no shoreline is within 13.25 km and after 30 s outside"},
      {"held by the time",
       area_seven,
       {coordinated_area_forbids, 7, area_seven, handoff::hold_reason::resume_wait, true},
       rules,
       0,
       "out of coordinated area 7 for 7 s: resumes after 30 s outside"},
      {"resumed after the shore",
       shore,
       {transmit_allowed, 0, none, handoff::hold_reason::none, false},
       rules,
       0.25,
       "out of shoreline proximity for 7 s, no shoreline within 13.25 km"},
      {"resumed at once without resume rules",
       area_seven,
       {transmit_allowed, 0, none, handoff::hold_reason::none, false},
       handoff::resume_rules{},
       0,
       "out of coordinated area 7"},
      {"allowed all along", none, {transmit_allowed, 0, none, handoff::hold_reason::none, false}, rules, 0.25, ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(handoff::geography_detail(r.before, r.step, r.rules, 12, r.segment_margin_km, 12000), r.text) << r.name;
  }
  // The two reasons for holding map to separate trace rules, so a trace can tell a missing
  // distance from a missing time.
  EXPECT_EQ(handoff::hold_rule(handoff::hold_reason::resume_margin), kvnd::trace::rule::resume_margin);
  EXPECT_EQ(handoff::hold_rule(handoff::hold_reason::resume_wait), kvnd::trace::rule::resume_wait);
}

// Whatever the modem reports becomes the current area. The events depend on which side is 0:
// taking over an area when there was none is silent, while a report of 0 against a current area
// also switches automatic handoffs off.
TEST(handoff_rules, the_modem_report_rules_the_current_area) {
  struct row {
    std::uint32_t reported;
    std::uint32_t current;
    std::uint32_t after;
    bool automatic_off;
    std::vector<std::string> events;
  };
  const row rows[] = {
      {0, 0, 0, false, {}},
      {5, 5, 5, false, {}},
      {5, 0, 5, false, {}},
      {0, 5, 0, true, {"SOTM was disabled from modem console. Automatic handoffs disabled."}},
      {7, 5, 7, false, {"Current service area mismatch, updated TARV to match modem. (modem = 7, tarv = 5)"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.reported) + " reported, " + std::to_string(r.current) + " current");
    const handoff::modem_report report = handoff::on_modem_report(r.reported, r.current);
    EXPECT_EQ(report.current_area, r.after);
    EXPECT_EQ(report.automatic_off, r.automatic_off);
    // The level is checked on each event inside the loop and only the texts are collected, so the
    // rows need not repeat the severity.
    std::vector<std::string> texts;
    for (const auto& [level, text] : report.events) {
      EXPECT_EQ(level, severity::warning);
      texts.push_back(text);
    }
    EXPECT_EQ(texts, r.events);
  }
}

// Covers the two functions that move this state: aged() lets time pass on the timers, and
// after_poll() takes in an antenna state. Both return a new state and the result has to be kept by
// the caller.
TEST(handoff_rules, blockage_bookkeeping) {
  handoff::blockage_state b;
  // Remaining times in milliseconds by area. Ageing by 100 gives 900 and 150 for the first two,
  // and the third falls exactly on the boundary.
  b.listed = {{1, 1000}, {2, 250}, {3, 100}};
  b.check_ms = 150;
  const handoff::blockage_state aged = handoff::aged(b, 100);
  EXPECT_EQ(aged.check_ms, 50);
  // The whole map is compared, so an entry kept with a time of 0 would fail here.
  EXPECT_EQ(aged.listed, (std::map<std::uint32_t, std::int64_t>{{1, 900}, {2, 150}})) << "3 reached 0 and left";
  EXPECT_EQ(handoff::aged(aged, 100).check_ms, 0) << "never below 0";

  handoff::blockage_state counted;
  // Five polls go past the limit of 3 on purpose. Three is also the count at which the transmit
  // decision changes to forbid, so counting further would have no effect there.
  for (int poll = 1; poll <= 5; ++poll) counted = handoff::after_poll(counted, acu_state::blockage, 60000);
  EXPECT_EQ(counted.count, 3) << "counts to 3 and stays";
  EXPECT_EQ(counted.check_ms, 0) << "blockage leaves the check timer alone";
  // A single poll in another state clears the count and sets the check timer to the full 60000 ms.
  // A new blockage therefore has to outlast that time before a backup beam is considered.
  const handoff::blockage_state cleared = handoff::after_poll(counted, acu_state::searching, 60000);
  EXPECT_EQ(cleared.count, 0);
  EXPECT_EQ(cleared.check_ms, 60000);
}

// The order is table, band, then modem configuration, and the first objection is the one returned.
TEST(handoff_rules, refusals_say_why_in_the_order_they_are_asked) {
  kvnd::service_area_table areas;
  // Naming the type of the first element lets the remaining braces become the same pair. Areas 1
  // and 3 have band 2, area 2 has band 3, and area 4 has band 7, which has no name and so appears
  // as a number in its refusal. Area 9 is left out of the table.
  for (const auto& [id, band] : {std::pair{1u, 2}, {2u, 3}, {3u, 2}, {4u, 7}}) {
    kvnd::service_area area;
    area.id = id;
    area.frequency_band = band;
    areas.add(area);
  }
  std::vector<std::uint32_t> asked;
  // Stands in for reading an area's modem configuration and records each call. A returned text is
  // the reason to refuse, and nullopt means no objection.
  const auto modem = [&](std::uint32_t area) -> std::optional<std::string> {
    asked.push_back(area);
    if (area == 3) return "no MDX50 part in its modem configuration";
    return std::nullopt;
  };
  EXPECT_EQ(handoff::refusal(areas, 1, 2, modem), std::nullopt);
  EXPECT_EQ(handoff::refusal(areas, 2, 2, modem), "its band Ka is not the antenna's band Ku");
  EXPECT_EQ(handoff::refusal(areas, 4, 0, modem), "its band 7 is not the antenna's band C");
  EXPECT_EQ(handoff::refusal(areas, 3, 2, modem), "no MDX50 part in its modem configuration");
  EXPECT_EQ(handoff::refusal(areas, 9, 2, modem), "not in the service area table");
  // Areas 2, 4 and 9 are missing from the list because the band or the table had already refused
  // them.
  EXPECT_THAT(asked, ElementsAre(1, 3)) << "the file is read only for areas that pass the rest";
}

// The rule is derived from the finished selection and the area current before it: 0 gives
// first_area, a current area that is no longer a candidate gives left_coverage, and a move away
// from a blocked beam gives backup_beam.
TEST(handoff_rules, the_rule_of_each_selection) {
  // Three blockage polls, nothing listed and the check timer at 0: together with a permitted
  // backup beam, this is what lets a blocked beam be left.
  const handoff::blockage_state expired{3, {}, 0};
  const handoff::selection first = handoff::select({{4, 2}}, {0, acu_state::tracking, false, 600000, 60000}, {});
  const handoff::selection left = handoff::select({{2, 1}}, {3, acu_state::tracking, false, 600000, 60000}, {});
  const handoff::selection backup =
      handoff::select({{2, 1}, {3, 4}}, {3, acu_state::blockage, true, 600000, 60000}, expired);
  EXPECT_EQ(handoff::handoff_rule(first, 0), kvnd::trace::rule::first_area);
  EXPECT_EQ(handoff::handoff_rule(left, 3), kvnd::trace::rule::left_coverage);
  EXPECT_EQ(handoff::handoff_rule(backup, 3), kvnd::trace::rule::backup_beam);

  using kvnd::trace::rule;
  // The step alone cannot tell why transmission was forbidden. The last two checks pass the same
  // step and differ only in the facts: a searching antenna in one, three failed polls with the
  // last state still tracking in the other.
  const handoff::transmit_step by_position{flag_change::by_position, true};
  const handoff::transmit_step forbid{flag_change::forbid, true};
  EXPECT_EQ(handoff::transmit_rule({true, 0, 0, true, acu_state::tracking, 0}, by_position), rule::geography);
  EXPECT_EQ(handoff::transmit_rule({true, 0, 0, true, acu_state::searching, 0}, forbid), rule::antenna_state);
  EXPECT_EQ(handoff::transmit_rule({false, 3, 0, true, acu_state::tracking, 0}, forbid), rule::acu_poll_failures);
}

TEST(handoff_rules, candidates_as_the_trace_keeps_them) {
  using note = kvnd::trace::candidate_note;
  // Everything looked at, with the reason where an area was refused. The refused area 5 is not
  // handed to select() below, but it still has to appear in the notes.
  const std::vector<handoff::considered> seen = {{{2, 1}, std::nullopt},
                                                 {{3, 4}, std::nullopt},
                                                 {{5, 1}, "its band Ka is not the antenna's band Ku"},
                                                 {{6, 2}, std::nullopt}};
  // Starts at a value other than the expected 0, so the check below fails if the call leaves it
  // unset.
  std::uint16_t left_out = 9;
  // A backup beam: the blocked area 3 goes on the list and ranks last.
  const handoff::selection backup =
      handoff::select({{2, 1}, {3, 4}, {6, 2}}, {3, acu_state::blockage, true, 600000, 60000},
                      handoff::blockage_state{3, {{2, 1500}}, 0});
  // The chosen area comes first, then the other usable ones in the order of the selection, then
  // the refused one. Area 2 has 1500 ms left, shown as 2 s, and ranks before area 3, which was
  // just listed for 600000 ms.
  EXPECT_THAT(handoff::candidate_notes(seen, backup, 3, left_out),
              ElementsAre(note{6, 2, true, true, ""}, note{2, 1, true, false, "on the blockage list for 2 s more"},
                          note{3, 4, true, false, "on the blockage list for 600 s more"},
                          note{5, 1, false, false, "its band Ka is not the antenna's band Ku"}));
  EXPECT_EQ(left_out, 0);

  // When the current area is kept, it moves to the front although area 2 precedes it in the
  // candidates, and the others get the current area as their reason.
  const handoff::selection kept = handoff::select({{2, 1}, {3, 4}, {6, 2}}, {3, acu_state::tracking, false, 0, 0}, {});
  EXPECT_THAT(
      handoff::candidate_notes(seen, kept, 3, left_out),
      ElementsAre(note{3, 4, true, true, ""}, note{2, 1, true, false, "the current area 3 still covers the vessel"},
                  note{6, 2, true, false, "the current area 3 still covers the vessel"},
                  note{5, 1, false, false, "its band Ka is not the antenna's band Ku"}));

  // Eleven usable areas, to go past the number of notes a trace keeps and check that the rest are
  // counted.
  std::vector<handoff::considered> many;
  std::vector<candidate> usable;
  for (std::uint32_t area = 1; area <= 11; ++area) {
    many.push_back({{area, 1}, std::nullopt});
    usable.push_back({area, 1});
  }
  const handoff::selection first = handoff::select(usable, {0, acu_state::tracking, false, 0, 0}, {});
  const auto notes = handoff::candidate_notes(many, first, 0, left_out);
  // An assertion that ends the test, because notes[1] below is read without a further check of the
  // size.
  ASSERT_EQ(notes.size(), kvnd::trace::kept_candidates);
  EXPECT_EQ(left_out, 11 - kvnd::trace::kept_candidates);
  EXPECT_EQ(notes[1], (note{2, 1, true, false, "area 1 comes first"}));
}

// Areas off the list come first, by ascending area number: 4 before 9, whatever their second
// field. The listed ones follow by time left, shortest first: 2 with 100, 5 with 300, 7 with 500.
TEST(handoff_rules, blockage_ordering) {
  std::vector<candidate> candidates = {{9, 1}, {4, 2}, {7, 1}, {2, 1}, {5, 3}};
  handoff::order_by_blockage(candidates, {{7, 500}, {2, 100}, {5, 300}});
  EXPECT_THAT(candidates,
              ElementsAre(candidate{4, 2}, candidate{9, 1}, candidate{2, 1}, candidate{5, 3}, candidate{7, 1}));
}

TEST(handoff_rules, selection) {
  struct row {
    const char* name;
    std::vector<candidate> candidates;
    handoff::selection_facts facts;
    handoff::blockage_state blockage;
    selection_action action;
    // Compared only when the row expects an action other than none.
    candidate target;
    handoff::blockage_state after;
  };
  const auto facts = [](std::uint32_t current, handoff::antenna_state state, bool backup) {
    // Fixed for all rows: a blocked area is listed for 600000 ms, and the check timer restarts at
    // 60000 ms. Both figures come back in the expected states.
    return handoff::selection_facts{current, state, backup, 600000, 60000};
  };
  const handoff::blockage_state none;
  // The same as expired except for the timer, so the row using it shows that 20000 ms left on it
  // is enough to stay on a blocked beam.
  const handoff::blockage_state waiting{3, {}, 20000};
  const handoff::blockage_state expired{3, {}, 0};
  const handoff::blockage_state three_listed{0, {{3, 5000}}, 0};
  // A move for blockage needs a blocked antenna, a permitted backup beam and a check timer at 0;
  // otherwise a current area that still covers the vessel is kept. The move lists the old area and
  // restarts the timer. With no other beam the area is listed too, but the timer stays at 0. In
  // the row with area 2 already listed, area 3 joins it, so the unlisted area 5 wins although it
  // came last.
  const row rows[] = {
      {"nothing covers the vessel", {}, facts(3, acu_state::tracking, true), none, selection_action::none, {}, none},
      {"the current area left: the first candidate",
       {{2, 1}, {5, 2}},
       facts(3, acu_state::tracking, false),
       none,
       selection_action::handoff,
       {2, 1},
       none},
      {"no current area yet",
       {{4, 2}},
       facts(0, acu_state::tracking, false),
       none,
       selection_action::handoff,
       {4, 2},
       none},
      {"still covered: its bound",
       {{2, 1}, {3, 4}},
       facts(3, acu_state::tracking, true),
       none,
       selection_action::bound_transition,
       {3, 4},
       none},
      {"tracking again takes the area off the list",
       {{3, 4}},
       facts(3, acu_state::tracking, true),
       three_listed,
       selection_action::bound_transition,
       {3, 4},
       none},
      {"blocked while the check timer runs",
       {{2, 1}, {3, 4}},
       facts(3, acu_state::blockage, true),
       waiting,
       selection_action::bound_transition,
       {3, 4},
       waiting},
      {"blocked without a backup beam",
       {{2, 1}, {3, 4}},
       facts(3, acu_state::blockage, false),
       expired,
       selection_action::bound_transition,
       {3, 4},
       expired},
      {"blocked: to the backup beam",
       {{2, 1}, {3, 4}},
       facts(3, acu_state::blockage, true),
       expired,
       selection_action::handoff,
       {2, 1},
       handoff::blockage_state{3, {{3, 600000}}, 60000}},
      {"blocked with no other beam: listed, stays",
       {{3, 4}},
       facts(3, acu_state::blockage, true),
       expired,
       selection_action::bound_transition,
       {3, 4},
       handoff::blockage_state{3, {{3, 600000}}, 0}},
      {"blocked: the listed beam goes last",
       {{2, 1}, {3, 4}, {5, 1}},
       facts(3, acu_state::blockage, true),
       handoff::blockage_state{3, {{2, 1000}}, 0},
       selection_action::handoff,
       {5, 1},
       handoff::blockage_state{3, {{2, 1000}, {3, 600000}}, 60000}},
      {"any state but blockage takes it off the list",
       {{3, 4}},
       facts(3, acu_state::searching, true),
       three_listed,
       selection_action::bound_transition,
       {3, 4},
       none},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const handoff::selection chosen = handoff::select(r.candidates, r.facts, r.blockage);
    EXPECT_EQ(chosen.action, r.action);
    if (r.action != selection_action::none) {
      EXPECT_EQ(chosen.target, r.target);
    }
    // Checked for every row, including those that keep the area, since select() also returns the
    // bookkeeping to carry on with.
    EXPECT_EQ(chosen.blockage, r.after);
  }
}

TEST(handoff_rules, the_backup_beam_is_marked_as_one) {
  const handoff::selection chosen = handoff::select({{2, 1}, {3, 4}}, {3, acu_state::blockage, true, 600000, 60000},
                                                    handoff::blockage_state{3, {}, 0});
  EXPECT_TRUE(chosen.for_blockage);
  // The backup beam is permitted here as well, but the antenna is tracking and area 3 no longer
  // covers the vessel, so this handoff is an ordinary one.
  EXPECT_FALSE(handoff::select({{2, 1}}, {3, acu_state::tracking, true, 600000, 60000}, {}).for_blockage);
}

// The first check has every condition met, and each later one changes a single input and expects
// nullptr.
TEST(handoff_rules, repointing) {
  kvnd::service_area_table areas;
  kvnd::service_area three;
  three.id = 3;
  three.orbital_position = -30000000;
  areas.add(three);
  // Sets only the two fields under test; the rest of the status keeps its defaults.
  const auto pointed_at = [](std::int32_t satellite, bool known) {
    kvnd::acu::acu_status s;
    s.satellite_longitude = satellite;
    s.satellite_known = known;
    return s;
  };
  // Compares addresses, so the result has to be the entry inside the table and not a copy. Such a
  // pointer is usable only as long as the table keeps that entry.
  EXPECT_EQ(handoff::repointing_target(areas, 3, pointed_at(9000000, true), true), &areas.find(3));
  EXPECT_EQ(handoff::repointing_target(areas, 3, pointed_at(-30000000, true), true), nullptr) << "on the satellite";
  EXPECT_EQ(handoff::repointing_target(areas, 3, pointed_at(9000000, false), true), nullptr) << "satellite unknown";
  EXPECT_EQ(handoff::repointing_target(areas, 3, pointed_at(9000000, true), false), nullptr) << "no device";
  EXPECT_EQ(handoff::repointing_target(areas, 0, pointed_at(9000000, true), true), nullptr) << "no current area";
  EXPECT_EQ(handoff::repointing_target(areas, 8, pointed_at(9000000, true), true), nullptr) << "not in the table";
}

// Events come from comparing two successive views, so a condition that lasts is reported once, at
// the tick where it changes.
TEST(handoff_rules, tick_events) {
  using kvnd::geo::disposition;
  // Rows that leave out the last two arguments have an undetermined position on both sides, which
  // keeps map events out of the modem and antenna cases.
  const auto view = [](bool modem, std::string modem_error, std::string acu_error, handoff::antenna_state state,
                       disposition d = kvnd::geo::undetermined, std::uint32_t coordinated = 0) {
    return handoff::tick_view{modem, std::move(modem_error), std::move(acu_error), state, d, coordinated};
  };
  struct row {
    const char* name;
    handoff::tick_view before;
    handoff::tick_view after;
    std::vector<handoff::event_text> events;
  };
  // Events follow the order modem, antenna, map. Without a modem the first two are suppressed,
  // while map events still appear, as in the near shore row. Moving from area 7 to 8 is an event
  // although the disposition stays the same, whereas leaving the undetermined state for an allowed
  // one is not.
  const row rows[] = {
      {"first poll",
       view(true, "", "", std::nullopt),
       view(true, "", "", acu_state::tracking),
       {{severity::informational, category::acu, "Transmit Enabled, ACU Tracking"}}},
      {"nothing changed", view(true, "", "", acu_state::tracking), view(true, "", "", acu_state::tracking), {}},
      {"blockage",
       view(true, "", "", acu_state::tracking),
       view(true, "", "", acu_state::blockage),
       {{severity::major, category::acu, "Transmit Disabled, ACU Blockage"}}},
      {"searching",
       view(true, "", "", acu_state::tracking),
       view(true, "", "", acu_state::searching),
       {{severity::informational, category::acu, "Transmit Disabled, ACU Searching"}}},
      {"unknown value",
       view(true, "", "", acu_state::tracking),
       view(true, "", "", acu_state::unknown),
       {{severity::major, category::acu, "Transmit Disabled, ACU in unknown state"}}},
      {"modem fails",
       view(true, "", "", acu_state::tracking),
       view(true, "no answer", "", acu_state::tracking),
       {{severity::major, category::modem, "no answer"}}},
      {"modem back",
       view(true, "no answer", "", acu_state::tracking),
       view(true, "", "", acu_state::tracking),
       {{severity::informational, category::modem, "Modem OK"}}},
      {"antenna error wins over its state",
       view(true, "", "", acu_state::tracking),
       view(true, "", "timeout", acu_state::tracking),
       {{severity::major, category::acu, "timeout"}}},
      {"no modem: no modem or antenna events",
       view(false, "", "", std::nullopt),
       view(false, "", "", acu_state::blockage),
       {}},
      {"first disposition is not an event",
       view(true, "", "", acu_state::tracking),
       view(true, "", "", acu_state::tracking, kvnd::geo::transmit_allowed),
       {}},
      {"into a coordinated area",
       view(true, "", "", acu_state::tracking, kvnd::geo::transmit_allowed),
       view(true, "", "", acu_state::tracking, kvnd::geo::coordinated_area_forbids, 7),
       {{severity::informational, category::map, "Entered coordinated area 7"}}},
      {"another coordinated area",
       view(true, "", "", acu_state::tracking, kvnd::geo::coordinated_area_forbids, 7),
       view(true, "", "", acu_state::tracking, kvnd::geo::coordinated_area_forbids, 8),
       {{severity::informational, category::map, "Entered coordinated area 8"}}},
      {"near shore",
       view(false, "", "", std::nullopt, kvnd::geo::transmit_allowed),
       view(false, "", "", std::nullopt, kvnd::geo::near_shoreline),
       {{severity::informational, category::map, "Entered shoreline proximity"}}},
      {"out of it",
       view(true, "", "", acu_state::tracking, kvnd::geo::near_shoreline),
       view(true, "", "", acu_state::tracking, kvnd::geo::transmit_allowed),
       {{severity::informational, category::map, "Exited geographic blockage"}}},
      {"modem, antenna and map at once",
       view(true, "", "", acu_state::tracking, kvnd::geo::transmit_allowed),
       view(true, "lost", "", acu_state::failure, kvnd::geo::near_shoreline),
       {{severity::major, category::modem, "lost"},
        {severity::major, category::acu, "Transmit Disabled, ACU Failure"},
        {severity::informational, category::map, "Entered shoreline proximity"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The full lists are compared, so an extra event or a different order fails as well as a
    // missing one.
    EXPECT_EQ(handoff::tick_events(r.before, r.after), r.events);
  }
}

}  // namespace
