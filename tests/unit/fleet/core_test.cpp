// The core's operations on an SQLite store: the inventory's checks, the
// import, the state at a glance, acknowledgements, the push's checks first.

#include "fleet/core/fleet_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace fleet;
using tarv::testing::scratch_dir;

// Calls the core's operations directly, each test on a new store, with the states and alarms that
// polling would produce written by hand. Times are passed in as small numbers, so no result
// depends on the clock. Refusals take three forms that callers must tell apart: an exception for a
// request that makes no sense, a list of refused lines for an import, and findings without a batch
// for a push.
unit_entry entry(const std::string& name, const std::string& address) {
  unit_entry u;
  u.name = name;
  u.address = address;
  u.group = "north";
  return u;
}

TEST(fleet_core, unit_names_are_safe_as_file_names) {
  for (const char* good : {"a", "mv-aurora", "unit_7.2", "0abc"}) EXPECT_TRUE(core::valid_unit_name(good)) << good;
  // Dots, dashes and underscores are accepted inside a name but a dot or dash may not start it,
  // which rules out hidden files, parent paths and names that look like options.
  for (const char* bad : {"", "../etc", "a/b", "-x", ".hidden", "with space", "semi;colon"}) {
    EXPECT_FALSE(core::valid_unit_name(bad)) << bad;
  }
  scratch_dir dir;
  store s(dir.file("fleet.db"));
  EXPECT_THROW(core::add_unit(s, entry("../x", "10.0.0.1"), 1), std::invalid_argument);
  EXPECT_THROW(core::add_unit(s, entry("x", "10.0.0"), 1), std::invalid_argument);
  EXPECT_THROW(core::add_unit(s, entry("x", "0.0.0.0"), 1), std::invalid_argument);
  // A leading zero does not make the number octal: 010 is read as ten, and the address is stored
  // in its plain form.
  EXPECT_EQ(core::add_unit(s, entry("x", "010.0.0.1"), 1).address, "10.0.0.1");
}

TEST(fleet_core, an_import_adds_updates_and_tells_which_lines_it_refused) {
  scratch_dir dir;
  store s(dir.file("fleet.db"));
  // Already in the store, so its line in the file counts as an update and not as an addition.
  core::add_unit(s, entry("alpha", "10.0.0.1"), 1);
  const std::string file = dir.write("units.csv",
                                     "name,vessel,group,address,link,interval\n"
                                     "alpha,\"MV Alpha, the first\",south,10.0.0.9,wan,120\n"
                                     "bravo,MV Bravo,south,10.0.0.2,lan,\n"
                                     "charlie,MV Charlie,south,10.0.0.3,radio,\n"
                                     "../delta,MV Delta,south,10.0.0.4,lan,\n"
                                     "\n"
                                     "echo,MV Echo,south,10.0.0.2,lan,\n");
  const core::import_result r = core::import_units(s, file, 2);
  EXPECT_EQ(r.added, 1u);
  EXPECT_EQ(r.updated, 1u);
  ASSERT_EQ(r.refused.size(), 3u);
  EXPECT_THAT(r.refused[0], testing::StartsWith("line 4: "));
  // bravo came from the same file, so the address check has to see the lines accepted before this
  // one.
  EXPECT_THAT(r.refused[2], testing::HasSubstr("address 10.0.0.2 is unit bravo's"));
  const auto alpha = s.unit_named("alpha");
  // The comma inside the quotes belongs to the name and does not start a new field.
  EXPECT_EQ(alpha->vessel, "MV Alpha, the first");
  EXPECT_EQ(alpha->address, "10.0.0.9");
  EXPECT_EQ(alpha->link, link_kind::wan);
  EXPECT_EQ(alpha->interval_s, 120);
  // A file that cannot be read is an exception, since there are no lines to report on.
  EXPECT_THROW(core::import_units(s, dir.file("missing.csv"), 2), std::runtime_error);
}

TEST(fleet_core, the_state_at_a_glance_and_an_events_alarm_cleared_by_its_acknowledgement) {
  scratch_dir dir;
  store s(dir.file("fleet.db"));
  const auto unit = [&](const std::string& name, int n, bool transmit) {
    const auto id = core::add_unit(s, entry(name, "10.0.0." + std::to_string(n)), 1).id;
    unit_state st;
    st.unit_id = id;
    st.polled = 100;
    st.transmit = transmit;
    st.area = 1;
    s.save_state(st);
    return id;
  };
  unit("green", 1, true);
  unit("amber", 2, false);
  const auto red = unit("red", 3, true);
  const auto grey = unit("grey", 4, true);
  const auto evented = unit("evented", 5, true);
  // No state is saved for this unit, which is what makes it count as unknown.
  core::add_unit(s, entry("new", "10.0.0.6"), 1);
  // One record is reused for all three alarms; only the unit and the kind change between the
  // calls.
  alarm_record a;
  a.unit_id = red;
  a.kind = "handoff-failed";
  s.raise_alarm(a);
  a.unit_id = grey;
  a.kind = "silent";
  s.raise_alarm(a);
  a.unit_id = evented;
  a.kind = "event";
  const auto event_alarm = s.raise_alarm(a);

  // Each of the six units falls under one heading: green and evented transmit, amber is inhibited,
  // red is in alarm, grey is silent and new is unknown.
  const core::fleet_status st = core::status(s, {}, 200);
  EXPECT_EQ(st.counts.at("transmitting"), 2) << "an event's alarm waits in the list";
  EXPECT_EQ(st.counts.at("inhibited"), 1);
  EXPECT_EQ(st.counts.at("alarm"), 1);
  EXPECT_EQ(st.counts.at("silent"), 1);
  EXPECT_EQ(st.counts.at("unknown"), 1);

  // An event has no state that could end later, so acknowledging its alarm also clears it.
  const auto ack = core::acknowledge(s, event_alarm, "operator", 300);
  EXPECT_TRUE(ack.acknowledged);
  EXPECT_TRUE(ack.cleared);
  // A repeated acknowledgement is reported as false and does not throw.
  EXPECT_FALSE(core::acknowledge(s, event_alarm, "operator", 301).acknowledged);
  const auto handoff = core::alarms(s, true, std::string("red")).at(0).alarm;
  const auto acked = core::acknowledge(s, handoff.id, "operator", 302);
  EXPECT_TRUE(acked.acknowledged);
  EXPECT_FALSE(acked.cleared) << "a state's alarm clears when the state does";
  EXPECT_THROW(core::alarms(s, true, std::string("nobody")), std::invalid_argument);
}

TEST(fleet_core, a_push_whose_check_finds_something_makes_no_batch) {
  scratch_dir dir;
  store s(dir.file("fleet.db"));
  core::add_unit(s, entry("alpha", "10.0.0.1"), 1);
  std::filesystem::create_directory(dir.file("config"));
  // Fills the directory with the demo configuration that is pushed below. Without it the later
  // checks would mean nothing, so a failure ends the test here.
  ASSERT_EQ(tarv::testing::run_program({TARV_DEMO_DATABASE, dir.file("config")}).status, 0);
  core::push_request request;
  request.which.group = "north";
  request.document = dir.file("config");
  request.checks.antenna_bands = {3};  // Ka: no area of the demo matches
  // A refused push must leave no trace: neither a batch nor a configuration recorded for the
  // group.
  const core::push_created refused = core::create_push(s, request, 10);
  EXPECT_FALSE(refused.batch_id);
  EXPECT_FALSE(refused.findings.empty());
  EXPECT_TRUE(s.batches(10).empty());
  EXPECT_TRUE(s.group_configs().empty());

  request.ignore_findings = true;
  const core::push_created made = core::create_push(s, request, 10);
  ASSERT_TRUE(made.batch_id);
  EXPECT_EQ(made.units, 1u);
  EXPECT_EQ(s.batch_files(*made.batch_id).size(), made.files);
  // Recorded while the only job is still queued, so this is the configuration asked of the group
  // and not one its units have confirmed.
  EXPECT_EQ(s.group_configs().count("north"), 1u);
  const core::batch_report r = core::report(s, *made.batch_id);
  EXPECT_EQ(r.counts.at("queued"), 1);
  EXPECT_EQ(r.jobs.at(0).unit, "alpha");
  // Only the choice of units is emptied. The document and the ignored findings stay, so the
  // exception can come only from the missing choice.
  request.which = {};
  EXPECT_THROW(core::create_push(s, request, 10), std::invalid_argument) << "no units named";
}

}  // namespace
