// The store's suite, run on both engines: an SQLite file, and a database of a
// PostgreSQL server the test starts itself (tests/support/postgres_server.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "fleet/store/schema.h"
#include "fleet/store/store.h"
#include "tests/support/postgres_server.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace fleet;
using tarv::testing::postgres_server;
using tarv::testing::scratch_dir;
using testing::ElementsAre;

postgres_server& server() {
  static postgres_server one;
  return one;
}

alarm_record alarm_of(std::int64_t unit, const std::string& kind, alarm_severity severity, const std::string& text,
                      std::int64_t raised) {
  alarm_record a;
  a.unit_id = unit;
  a.kind = kind;
  a.severity = severity;
  a.text = text;
  a.raised = raised;
  return a;
}

unit_filter in_group(const std::string& group) {
  unit_filter f;
  f.group = group;
  return f;
}

unit_filter named(const std::string& name) {
  unit_filter f;
  f.names = {name};
  return f;
}

template <class F>
event_query query_with(F&& set) {
  event_query q;
  set(q);
  return q;
}

alarm_query every_alarm() {
  alarm_query q;
  q.open_only = false;
  return q;
}

// A fresh, empty store of the engine.
class store_suite : public testing::TestWithParam<sql::engine> {
 protected:
  std::string new_location() {
    if (GetParam() == sql::engine::sqlite) return dir_.file("fleet" + std::to_string(++made_) + ".db");
    static int databases = 0;
    return server().new_database("fleet" + std::to_string(++databases));
  }
  void SetUp() override {
    location_ = new_location();
    s_ = std::make_unique<store>(location_);
  }

  unit_entry unit_named(const std::string& name, const std::string& address, const std::string& group = "north") {
    unit_entry u;
    u.name = name;
    u.vessel = "MV " + name;
    u.group = group;
    u.address = address;
    u.link = link_kind::wan;
    u.added = 1700000000;
    return u;
  }

  scratch_dir dir_;
  int made_ = 0;
  std::string location_;
  std::unique_ptr<store> s_;
};

TEST_P(store_suite, a_new_store_has_the_latest_schema_and_opening_it_again_changes_nothing) {
  EXPECT_EQ(schema::schema_version(s_->db()), schema::latest_version());
  s_->add_unit(unit_named("a", "10.0.0.1"));
  store again(location_);
  EXPECT_EQ(schema::schema_version(again.db()), schema::latest_version());
  EXPECT_EQ(again.units().size(), 1u);
}

TEST_P(store_suite, a_store_of_a_newer_schema_is_refused) {
  s_->db().execute("INSERT INTO schema_version (version) VALUES (?)", {std::int64_t{schema::latest_version() + 1}});
  try {
    store newer(location_);
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "the store has schema version " + std::to_string(schema::latest_version() + 1) +
                                         "; this program knows up to " + std::to_string(schema::latest_version()));
  }
}

TEST_P(store_suite, collectors_opening_one_new_database_at_once_migrate_it_once) {
  const std::string location = new_location();
  std::vector<std::thread> openers;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    openers.emplace_back([&] {
      try {
        store s(location);
      } catch (const std::exception&) {
        ++failures;
      }
    });
  }
  for (auto& t : openers) t.join();
  EXPECT_EQ(failures.load(), 0);
  store s(location);
  EXPECT_EQ(sql::as_int(s.db().query("SELECT COUNT(*) FROM schema_version").at(0).at(0)), schema::latest_version());
}

TEST_P(store_suite, the_inventory_keeps_units_by_name_and_address) {
  const auto a = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  s_->add_unit(unit_named("bravo", "10.0.0.2", "south"));
  EXPECT_THROW(s_->add_unit(unit_named("alpha", "10.0.0.3")), std::runtime_error);
  try {
    s_->add_unit(unit_named("charlie", "10.0.0.1"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "address 10.0.0.1 is unit alpha's");
  }
  const auto all = s_->units();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "alpha");
  EXPECT_EQ(all[0].vessel, "MV alpha");
  EXPECT_EQ(all[0].link, link_kind::wan);
  EXPECT_EQ(all[0].id, a);
  EXPECT_EQ(s_->units(in_group("south")).size(), 1u);
  EXPECT_EQ(s_->units(named("bravo")).at(0).address, "10.0.0.2");
  EXPECT_EQ(s_->unit_at("10.0.0.2")->name, "bravo");
  EXPECT_TRUE(s_->remove_unit("alpha"));
  EXPECT_FALSE(s_->remove_unit("alpha"));
  EXPECT_EQ(s_->units().size(), 1u);
}

TEST_P(store_suite, a_removed_unit_takes_its_state_and_history_along) {
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  unit_state st;
  st.unit_id = id;
  s_->save_state(st);
  editor::tracking_record t;
  t.time = 100;
  s_->add_positions(id, std::vector{t});
  s_->add_events(id, std::vector<editor::event_record>{{100, 1, 0, "x"}}, 100);
  s_->raise_alarm(alarm_of(id, "silent", alarm_severity::major, "silent", 100));
  s_->remove_unit("alpha");
  EXPECT_TRUE(s_->states().empty());
  EXPECT_EQ(s_->count_positions(id), 0);
  EXPECT_TRUE(s_->events({}).empty());
  EXPECT_TRUE(s_->alarms({}).empty());
}

TEST_P(store_suite, a_unit_state_reads_back_as_saved) {
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  unit_state st;
  st.unit_id = id;
  st.polled = 1700000100;
  st.misses = 2;
  st.transmit = true;
  st.reason = "";
  st.area = 2;
  st.bound = 1;
  st.area_text = "Europe East(Channel)";
  st.longitude = -3'000'000;
  st.latitude = 49'500'000;
  st.heading = 270'000'000;
  st.automatic = true;
  st.near_shore = true;
  st.boot = 1699999000;
  st.cursors = "{\"events\":[1,2]}";
  st.handoff_outcome = "failed";
  st.config_state = "changed";  // not the collector's to write
  s_->save_state(st);
  st.misses = 3;  // saved again: replaces
  s_->save_state(st);
  const auto back = s_->state(id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->polled, st.polled);
  EXPECT_EQ(back->attempted, std::nullopt);
  EXPECT_EQ(back->heard, std::nullopt);
  EXPECT_EQ(back->misses, 3);
  EXPECT_TRUE(back->transmit);
  EXPECT_EQ(back->area_text, st.area_text);
  EXPECT_EQ(back->longitude, -3'000'000);
  EXPECT_EQ(back->heading, 270'000'000);
  EXPECT_TRUE(back->near_shore);
  EXPECT_FALSE(back->stealth);
  EXPECT_EQ(back->cursors, st.cursors);
  EXPECT_EQ(back->handoff_outcome, "failed");
  EXPECT_EQ(back->config_state, "unknown");
  s_->set_config_state(id, "known", "view", 300);
  s_->save_state(st);  // a poll written after it keeps it
  EXPECT_EQ(s_->state(id)->config_state, "known");
  EXPECT_EQ(s_->state(id)->config_view, "view");
  EXPECT_EQ(s_->state(id)->config_checked, 300);
  EXPECT_EQ(s_->states().size(), 1u);
}

TEST_P(store_suite, positions_are_kept_once_per_time_and_read_by_period) {
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  std::vector<editor::tracking_record> track(3);
  for (int i = 0; i < 3; ++i) {
    track[i].time = 1000 + 60 * i;
    track[i].flags = 3;
    track[i].modem_model = 58;
    track[i].longitude = -8'000'000 + i;
    track[i].latitude = 49'500'000;
    track[i].satellite_position = -30'000'000;
    track[i].tx_allowed = i != 1;
    track[i].acu_state = i == 1 ? 2 : 0;
    track[i].modem_status = {0x00, 0xFF, 0x10, 0x00};
  }
  s_->add_positions(id, track);
  s_->add_positions(id, std::span(track).subspan(1));  // read again: kept once
  EXPECT_EQ(s_->count_positions(id), 3);
  const auto middle = s_->unit_positions(id, 1060, 1060);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle[0].longitude, -7'999'999);
  EXPECT_EQ(middle[0].acu_state, 2u);
  EXPECT_FALSE(middle[0].tx_allowed);
  EXPECT_EQ(middle[0].modem_status, track[1].modem_status);
  EXPECT_EQ(middle[0].satellite_position, -30'000'000);
  const auto all = s_->unit_positions(id, 0, 5000);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].time, 1000u);
  EXPECT_EQ(all[2].time, 1120u);
}

TEST_P(store_suite, events_come_newest_first_and_filtered) {
  const auto a = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  const auto b = s_->add_unit(unit_named("bravo", "10.0.0.2"));
  s_->add_events(a, std::vector<editor::event_record>{{100, 4, 0, "Started."}, {200, 1, 4, "service-areas: bad"}}, 300);
  s_->add_events(b, std::vector<editor::event_record>{{150, 2, 2, "ACU 'quoted' \"text\""}}, 300);
  const auto all = s_->events({});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text, "service-areas: bad");
  EXPECT_EQ(all[1].text, "ACU 'quoted' \"text\"");
  EXPECT_EQ(s_->events(query_with([&](event_query& q) { q.unit_id = a; })).size(), 2u);
  EXPECT_EQ(s_->events(query_with([](event_query& q) { q.worst_severity = 1; })).size(), 1u);
  EXPECT_EQ(s_->events(query_with([](event_query& q) { q.since = 150; })).size(), 2u);
  EXPECT_EQ(s_->events(query_with([](event_query& q) { q.until = 150; })).size(), 2u);
  EXPECT_EQ(s_->events(query_with([](event_query& q) { q.limit = 1; })).size(), 1u);
  const auto period = s_->unit_events(a, 0, 150);
  ASSERT_EQ(period.size(), 1u);
  EXPECT_EQ(period[0].text, "Started.");
  EXPECT_EQ(period[0].severity, 4);
}

TEST_P(store_suite, decisions_are_kept_once_per_boot_and_sequence) {
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  kvnd::trace::decision_record d;
  d.sequence = 7;
  d.time = 500;
  d.kind = kvnd::trace::decision_kind::handoff;
  d.fired = kvnd::trace::rule::left_coverage;
  d.result = kvnd::trace::outcome::failed;
  d.result_text = "modem did not answer";
  s_->add_decisions(id, 1000, std::vector{d});
  s_->add_decisions(id, 1000, std::vector{d});
  s_->add_decisions(id, 2000, std::vector{d});  // after a restart: another
  const auto rows = s_->decisions(id, 10);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].kind, "handoff");
  EXPECT_EQ(rows[0].rule, "left-coverage");
  EXPECT_EQ(rows[0].outcome, "failed");
  EXPECT_THAT(rows[0].record, testing::HasSubstr("modem did not answer"));
}

TEST_P(store_suite, an_alarm_is_raised_cleared_and_acknowledged_once) {
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  const auto first = s_->raise_alarm(alarm_of(id, "blockage", alarm_severity::minor, "antenna blocked", 100));
  const auto second = s_->raise_alarm(alarm_of(id, "silent", alarm_severity::major, "no answer", 110));
  EXPECT_EQ(s_->alarms({}).size(), 2u);
  s_->clear_alarm(first, 120);
  const auto open = s_->alarms({});
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].id, second);
  EXPECT_EQ(open[0].severity, alarm_severity::major);
  EXPECT_TRUE(s_->acknowledge_alarm(second, 130, "operator"));
  EXPECT_FALSE(s_->acknowledge_alarm(second, 140, "someone else"));
  EXPECT_FALSE(s_->acknowledge_alarm(9999, 140, "nobody"));
  const auto all = s_->alarms(every_alarm());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].acknowledged, 130);
  EXPECT_EQ(all[0].acknowledged_by, "operator");
  EXPECT_EQ(all[1].cleared, 120);
}

TEST_P(store_suite, installed_items_are_replaced_as_a_set) {
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  s_->set_installed(id, {{"service-areas", "aa"}, {"modem-config-1", "bb"}}, 1, 100);
  s_->set_installed(id, {{"service-areas", "cc"}}, 2, 200);
  EXPECT_EQ(s_->installed(id), (item_digests{{"service-areas", "cc"}}));
  EXPECT_EQ(s_->all_installed(), (std::map<std::int64_t, item_digests>{{id, {{"service-areas", "cc"}}}}));
  s_->forget_installed(id);
  EXPECT_TRUE(s_->installed(id).empty());
  s_->set_group_config("north", 2, "digest-1", 200);
  s_->set_group_config("north", 3, "digest-2", 300);
  EXPECT_EQ(s_->group_configs(), (std::map<std::string, std::string>{{"north", "digest-2"}}));
}

TEST_P(store_suite, a_batch_keeps_its_files_byte_for_byte_and_its_jobs) {
  const auto a = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  const auto b = s_->add_unit(unit_named("bravo", "10.0.0.2"));
  batch_record batch;
  batch.group = "north";
  batch.created = 100;
  batch.document = "voyage.tarv-config";
  const std::vector<batch_file> files = {{"service-areas", "d1", {'#', 's', 'a', 'm', '2'}},
                                         {"service-bounds-1", "d2", {'S', 'B', 'M', 1, 0, 0, 0xFF, 0x5C, 0x27}}};
  const std::vector<std::int64_t> units = {a, b};
  const auto id = s_->create_batch(batch, files, units);
  const auto back = s_->batch_files(id);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].item, "service-areas");
  EXPECT_EQ(back[1].content, files[1].content);
  EXPECT_EQ(s_->batch(id)->document, "voyage.tarv-config");

  auto jobs = s_->batch_units(id);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].state, unit_job_state::queued);
  EXPECT_EQ(s_->due_jobs(100).size(), 2u);
  jobs[0].state = unit_job_state::done;
  jobs[0].sent = {"service-areas", "service-bounds-1"};
  jobs[0].bytes = 123;
  s_->update_job(jobs[0]);
  jobs[1].next_try = 500;
  jobs[1].reason = "unreachable";
  s_->update_job(jobs[1]);
  EXPECT_TRUE(s_->due_jobs(400).empty());
  const auto due = s_->due_jobs(500);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].unit_id, b);
  EXPECT_EQ(due[0].reason, "unreachable");
  const auto done = s_->batch_units(id)[0];
  EXPECT_EQ(done.sent, (std::vector<std::string>{"service-areas", "service-bounds-1"}));
  EXPECT_EQ(done.bytes, 123);
  EXPECT_EQ(s_->batch(id)->owner_seen, 0) << "the service's";
  s_->set_batch_owner_seen(id, 550);
  EXPECT_EQ(s_->batch(id)->owner_seen, 550);
  s_->finish_batch(id, 600);
  EXPECT_TRUE(s_->due_jobs(1000).empty());
  EXPECT_EQ(s_->batch(id)->finished, 600);
}

// The regulators' retention: a year of positions every 20 minutes for a
// vessel stays whole under the retention; older history goes.
TEST_P(store_suite, a_year_of_twenty_minute_positions_is_kept_and_older_history_pruned) {
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  const std::int64_t start = 1700000000;
  const std::int64_t year = 365 * 24 * 3600;
  std::vector<editor::tracking_record> track;
  for (std::int64_t t = start; t < start + year; t += 20 * 60) {
    editor::tracking_record r;
    r.time = static_cast<std::uint32_t>(t);
    r.flags = 1;
    r.longitude = static_cast<std::int32_t>((t - start) % 360'000'000);
    track.push_back(r);
  }
  {
    sql::transaction t(s_->db());
    s_->add_positions(id, track);
    t.commit();
  }
  ASSERT_EQ(track.size(), 26280u);
  EXPECT_EQ(s_->unit_positions(id, start, start + year).size(), track.size());
  s_->add_events(id, std::vector<editor::event_record>{{static_cast<std::uint32_t>(start), 4, 0, "old"}}, start);
  const auto kept_alarm = s_->raise_alarm(alarm_of(id, "silent", alarm_severity::major, "open", start));
  const auto old_alarm = s_->raise_alarm(alarm_of(id, "blockage", alarm_severity::minor, "cleared", start));
  s_->clear_alarm(old_alarm, start + 10);

  const auto removed = s_->prune(start + year / 2);
  EXPECT_EQ(removed.positions, 13140);
  EXPECT_EQ(removed.events, 1);
  EXPECT_EQ(removed.alarms, 1);
  EXPECT_EQ(s_->count_positions(id), 13140);
  const auto open = s_->alarms({});
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].id, kept_alarm);
}

// Two connections to one database, as the service and the command line
// have: what one commits the other reads, while it writes.
TEST_P(store_suite, a_second_connection_reads_what_the_first_committed) {
  store other(location_);
  const auto id = s_->add_unit(unit_named("alpha", "10.0.0.1"));
  sql::transaction writing(s_->db());
  s_->add_events(id, std::vector<editor::event_record>{{100, 4, 0, "pending"}}, 100);
  EXPECT_EQ(other.units().size(), 1u);
  EXPECT_TRUE(other.events({}).empty()) << "not committed yet";
  writing.commit();
  EXPECT_EQ(other.events({}).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(engines, store_suite, testing::Values(sql::engine::sqlite, sql::engine::postgresql),
                         [](const auto& info) { return info.param == sql::engine::sqlite ? "sqlite" : "postgresql"; });

}  // namespace
