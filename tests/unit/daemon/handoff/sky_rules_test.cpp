// The engine's rules about the sky, as tables: the minimum elevation's
// refusal and hysteresis, what it makes of the position's disposition and
// the trace's rule, the events of its mute, and the blockage zones in the
// choice of a backup beam and in the trace's notes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "daemon/handoff/rules.h"
#include "daemon/handoff/sky_rules.h"

namespace {

namespace handoff = kvnd::handoff;
using handoff::candidate;
using handoff::selection_action;
using kvnd::acu::acu_state;
using kvnd::geo::coordinated_area_forbids;
using kvnd::geo::low_elevation;
using kvnd::geo::near_shoreline;
using kvnd::geo::transmit_allowed;
using kvnd::trace::rule;
using testing::ElementsAre;

// The comparison is strict, so exactly 5.0 passes a minimum of 5. The text rounds to one decimal,
// 3.24 becoming 3.2. A minimum of 0 switches the check off, even for a satellite 40 degrees below
// the horizon.
TEST(sky_rules, a_satellite_below_the_minimum_is_refused) {
  EXPECT_EQ(handoff::elevation_refusal(3.24, 5), "elevation 3.2° is below the minimum 5.0°");
  EXPECT_EQ(handoff::elevation_refusal(-12.0, 5), "elevation -12.0° is below the minimum 5.0°");
  EXPECT_EQ(handoff::elevation_refusal(5.0, 5), std::nullopt) << "at the minimum it is usable";
  EXPECT_EQ(handoff::elevation_refusal(-40, 0), std::nullopt) << "0: no minimum";
}

// The refusals are tried in a fixed order and the first one found is reported: missing from the
// table, wrong band, no modem part, then elevation. Areas 2, 3 and 4 would fail the minimum of 5
// as well, yet each keeps its earlier reason.
TEST(sky_rules, the_minimum_elevation_refuses_after_the_original_reasons) {
  kvnd::service_area_table areas;
  for (std::uint32_t id : {1u, 2u, 3u}) {
    kvnd::service_area a;
    a.id = id;
    // Area 2 alone is given band 1; the antenna's band passed to the check below is 2.
    a.frequency_band = id == 2 ? 1 : 2;
    areas.add(a);
  }
  // Takes the place of the modem configuration lookup: a text refuses the area, nullopt lets it
  // through.
  const auto modem = [](std::uint32_t a) -> std::optional<std::string> {
    if (a == 3) return "no MDX50 part in its modem configuration";
    return std::nullopt;
  };
  kvnd::geo::look_angles low;
  low.elevation = 2.5;
  // Each area gets the same elevation of 2.5, so differing results in the rows come from the order
  // of the checks and from the minimum.
  const auto look = [&](std::uint32_t) { return std::optional<kvnd::geo::look_angles>(low); };
  struct row {
    std::uint32_t area;
    double minimum;
    std::optional<std::string> refused;
  };
  // Area 1 passes the earlier checks and so shows the elevation rule itself: refused at a minimum
  // of 5, accepted at 0, and accepted at 2.5, where elevation and minimum are equal.
  const row rows[] = {
      {1, 5, "elevation 2.5° is below the minimum 5.0°"},
      {1, 0, std::nullopt},
      {1, 2.5, std::nullopt},
      {2, 5, "its band X is not the antenna's band Ku"},
      {3, 5, "no MDX50 part in its modem configuration"},
      {4, 5, "not in the service area table"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.area) + " at " + std::to_string(r.minimum));
    EXPECT_EQ(handoff::refusal_under_sky(areas, r.area, 2, modem, look, r.minimum), r.refused);
  }
}

// The rule has a memory: between the minimum and half a degree above it, the answer depends on
// what the previous tick decided.
TEST(sky_rules, transmission_stops_below_the_minimum_and_resumes_half_a_degree_above) {
  struct tick {
    std::uint32_t area;
    std::optional<double> elevation;
    bool low;
  };
  // Runs a series of ticks through one hold. Each result is the input of the next call; starting
  // from a fresh hold at each tick would lose the hysteresis that is being tested.
  const auto sail = [](const char* name, double minimum, const std::vector<tick>& ticks) {
    SCOPED_TRACE(name);
    handoff::elevation_hold hold;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      SCOPED_TRACE(i);
      hold = handoff::hold_elevation(hold, ticks[i].area, ticks[i].elevation, minimum);
      EXPECT_EQ(hold.low, ticks[i].low);
      EXPECT_EQ(hold.area, ticks[i].area);
    }
  };
  // With a minimum of 5, 5.0 is still allowed and 4.99 stops transmission. After that 5.2 and 5.49
  // are not enough, and 5.5 releases it. The 5.2 that follows the release is allowed, although the
  // same value was held back before.
  sail("sinking, rolling about the limit, rising", 5,
       {{1, 6.0, false},
        {1, 5.0, false},
        {1, 4.99, true},
        {1, 5.2, true},
        {1, 4.9, true},
        {1, 5.49, true},
        {1, 5.5, false},
        {1, 5.2, false},
        {1, 4.9, true}});
  // The hold belongs to an area. At 5.2 area 2 is not low, although area 1's hold was low one tick
  // earlier and 5.2 would not have released that one.
  sail("a handoff to another satellite starts afresh", 5, {{1, 4.0, true}, {2, 5.2, false}, {2, 4.0, true}});
  sail("no current satellite: nothing to be low", 5, {{1, 4.0, true}, {0, std::nullopt, false}});
  sail("without a minimum", 0, {{1, -30.0, false}, {1, 2.0, false}});
}

// Low elevation replaces only a position that is otherwise allowed; a coordinated area or the
// shoreline keeps its own disposition. For the trace, a change to or from low elevation is put
// down to the elevation rule and the other changes here to geography.
TEST(sky_rules, the_elevation_rule_comes_after_the_position) {
  const handoff::elevation_hold low{1, true}, high{1, false};
  EXPECT_EQ(handoff::with_elevation(transmit_allowed, low), low_elevation);
  EXPECT_EQ(handoff::with_elevation(transmit_allowed, high), transmit_allowed);
  EXPECT_EQ(handoff::with_elevation(coordinated_area_forbids, low), coordinated_area_forbids) << "the zone says it";
  EXPECT_EQ(handoff::with_elevation(near_shoreline, low), near_shoreline);
  EXPECT_EQ(handoff::position_rule(transmit_allowed, low_elevation), rule::elevation);
  EXPECT_EQ(handoff::position_rule(low_elevation, transmit_allowed), rule::elevation);
  EXPECT_EQ(handoff::position_rule(transmit_allowed, coordinated_area_forbids), rule::geography);
  EXPECT_EQ(handoff::position_rule(near_shoreline, transmit_allowed), rule::geography);
  // The last argument selects the wording: true for falling below the minimum, false for the
  // return, which names the extra half degree. Values are rounded to one decimal, so 4.86 reads
  // 4.9.
  EXPECT_EQ(handoff::elevation_detail(4.86, 5, true), "elevation 4.9° is below the minimum 5.0°");
  EXPECT_EQ(handoff::elevation_detail(5.61, 5, false), "elevation 5.6° is back above the minimum 5.0° + 0.5°");
  EXPECT_TRUE(handoff::allowed_at(transmit_allowed));
  EXPECT_FALSE(handoff::allowed_at(low_elevation));
}

// Events come from comparing two views, the previous tick's and the current one's. Going from low
// elevation straight into a coordinated area gives only the entry into the area, with no exit from
// low elevation before it.
TEST(sky_rules, the_elevation_mute_has_events_of_its_own) {
  // The fields other than the disposition and the coordinated area are the same in each view, so
  // no modem or antenna event can mix with the expected ones.
  const auto view = [](kvnd::geo::disposition d, std::uint32_t coordinated = 0) {
    return handoff::tick_view{true, "", "", acu_state::tracking, d, coordinated};
  };
  using event = handoff::event_text;
  const auto map_event = [](const char* text) {
    return event{kvnd::severity::informational, kvnd::category::map, text};
  };
  EXPECT_THAT(handoff::tick_events(view(transmit_allowed), view(low_elevation)),
              ElementsAre(map_event("Entered low satellite elevation")));
  EXPECT_THAT(handoff::tick_events(view(low_elevation), view(transmit_allowed)),
              ElementsAre(map_event("Exited low satellite elevation")));
  EXPECT_THAT(handoff::tick_events(view(low_elevation), view(coordinated_area_forbids, 7)),
              ElementsAre(map_event("Entered coordinated area 7")));
  EXPECT_THAT(handoff::tick_events(view(near_shoreline), view(transmit_allowed)),
              ElementsAre(map_event("Exited geographic blockage")))
      << "the other zones' words stay";
}

// Areas hidden by a zone move behind the rest and keep their order among themselves: 6, 4, 5, 1
// with 6 and 4 hidden becomes 5, 1, 6, 4. The current area is never moved, even when hidden. If no
// backup is visible the list stays as it was, and the result tells whether anything moved.
TEST(sky_rules, a_backup_the_antenna_can_see_goes_before_one_a_zone_hides) {
  struct row {
    const char* name;
    std::vector<candidate> ordered;
    std::uint32_t current;
    std::set<std::uint32_t> hidden;
    std::vector<candidate> after;
    bool changed;
  };
  const row rows[] = {
      {"no zone", {{4, 1}, {5, 1}, {1, 1}}, 1, {}, {{4, 1}, {5, 1}, {1, 1}}, false},
      {"the first backup hidden", {{4, 1}, {5, 1}, {1, 1}}, 1, {4}, {{5, 1}, {1, 1}, {4, 1}}, true},
      {"every backup hidden: the order stands", {{4, 1}, {5, 1}, {1, 1}}, 1, {4, 5}, {{4, 1}, {5, 1}, {1, 1}}, false},
      {"the current area hidden too: it keeps its place",
       {{4, 1}, {5, 1}, {1, 1}},
       1,
       {1, 4},
       {{5, 1}, {1, 1}, {4, 1}},
       true},
      {"only the last one hidden", {{4, 1}, {5, 1}, {1, 1}}, 1, {1}, {{4, 1}, {5, 1}, {1, 1}}, false},
      {"hidden ones keep their order behind",
       {{6, 1}, {4, 1}, {5, 1}, {1, 1}},
       1,
       {6, 4},
       {{5, 1}, {1, 1}, {6, 1}, {4, 1}},
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The function reorders its argument in place, so each row works on a copy.
    std::vector<candidate> ordered = r.ordered;
    EXPECT_EQ(handoff::prefer_clear_sky(ordered, r.current, r.hidden), r.changed);
    EXPECT_EQ(ordered, r.after);
  }
}

// Follows one choice from the selection through the trace's notes to the look directions, with
// area 1 current and blocked and areas 4 and 5 as backups.
TEST(sky_rules, during_a_blockage_the_zones_choose_the_backup) {
  // The facts differ only in the hidden areas. The 600000 is in milliseconds and reappears as "600
  // s" in the note on the current area below.
  const auto facts = [](std::set<std::uint32_t> hidden) {
    handoff::selection_facts f{1, acu_state::blockage, true, 600000, 60000};
    f.hidden = std::move(hidden);
    return f;
  };
  const handoff::blockage_state expired{3, {}, 0};
  const std::vector<candidate> three = {{1, 2}, {4, 1}, {5, 1}};
  // Without zones the first backup, 4, is chosen. Hiding 4 moves the choice to 5; hiding both
  // brings back 4, since a hidden backup is still better than none.
  EXPECT_EQ(handoff::select(three, facts({}), expired).target, (candidate{4, 1})) << "the blockage order";
  EXPECT_EQ(handoff::select(three, facts({4}), expired).target, (candidate{5, 1})) << "4 lies behind the mast";
  EXPECT_EQ(handoff::select(three, facts({4, 5}), expired).target, (candidate{4, 1})) << "all hidden: as ever";
  const handoff::selection skipped = handoff::select(three, facts({4}), expired);
  EXPECT_EQ(skipped.action, selection_action::handoff);
  EXPECT_TRUE(skipped.for_blockage);
  // The ACU's own report stays the trigger: tracking, the zones change nothing.
  handoff::selection_facts tracking = facts({1, 4});
  // With the antenna tracking, hiding the current area 1 has no effect: the engine stays on it and
  // only changes to its bound 2.
  tracking.state = acu_state::tracking;
  const handoff::selection kept = handoff::select(three, tracking, expired);
  EXPECT_EQ(kept.action, selection_action::bound_transition);
  EXPECT_EQ(kept.target, (candidate{1, 2}));

  // The trace says why 4 was passed over, with where its satellite is.
  kvnd::geo::look_angles behind;
  behind.azimuth = 192.5;
  // 102.5 lies inside the zone from 95 to 110, while the 75 of the other direction lies outside.
  // The zone is compared with the relative azimuth; neither true azimuth, 192.5 or 165, falls
  // within it.
  behind.relative_azimuth = 102.5;
  behind.elevation = 32.25;
  kvnd::geo::look_angles clear;
  clear.azimuth = 165;
  clear.relative_azimuth = 75;
  clear.elevation = 31;
  const kvnd::geo::blockage_zone mast{95, 110, std::nullopt};
  // Each entry holds the candidate, its refusal if any, the look direction and the zone that hides
  // it. Area 9 was refused before a direction could be worked out.
  const std::vector<handoff::considered> seen = {{{1, 2}, std::nullopt, clear, std::nullopt},
                                                 {{4, 1}, std::nullopt, behind, mast},
                                                 {{5, 1}, std::nullopt, clear, std::nullopt},
                                                 {{9, 1}, "not in the service area table", std::nullopt, std::nullopt}};
  using note = kvnd::trace::candidate_note;
  std::uint16_t left_out = 0;
  const auto notes = handoff::candidate_notes(seen, skipped, 1, left_out);
  // The chosen candidate comes first and the others follow in the order in which they were
  // considered, the refused one last. The note on 4 gives the zone and the relative azimuth, which
  // show together why it was passed over.
  EXPECT_THAT(notes,
              ElementsAre(note{5, 1, true, true, ""}, note{1, 2, true, false, "on the blockage list for 600 s more"},
                          note{4, 1, true, false, "its satellite lies in blockage zone 95-110 (rel 102.5°, el 32.2°)"},
                          note{9, 1, false, false, "not in the service area table"}));
  // The looks run parallel to the notes, not to the considered list: index 2 is area 4, although 4
  // is second in seen. Angles are kept as integers in millionths of a degree, 192.5 becoming
  // 192500000.
  const auto looks = handoff::candidate_looks(seen, notes);
  ASSERT_EQ(looks.size(), 4u);
  EXPECT_EQ(looks[0], (kvnd::trace::candidate_look{true, 165000000, 75000000, 31000000}));
  EXPECT_EQ(looks[2], (kvnd::trace::candidate_look{true, 192500000, 102500000, 32250000}));
  EXPECT_FALSE(looks[3].known) << "an area the table lacks has no satellite";

  // Every backup hidden: the blockage order, and the notes as ever.
  std::vector<handoff::considered> all_hidden = seen;
  // Now 5 is hidden as well, so the zones no longer decide anything. The note on 5 must therefore
  // say that 4 comes first instead of naming the zone.
  all_hidden[2].hidden_by = mast;
  const handoff::selection ordered = handoff::select(three, facts({4, 5}), expired);
  EXPECT_THAT(handoff::candidate_notes(all_hidden, ordered, 1, left_out),
              testing::Contains(note{5, 1, true, false, "area 4 comes first"}));
  // When no candidate has a look direction the whole list is empty, rather than filled with
  // unknown entries.
  EXPECT_TRUE(handoff::candidate_looks({{{2, 1}, std::nullopt}}, {note{2, 1, true, true, ""}}).empty())
      << "nothing looked at: nothing kept";
}

}  // namespace
