// The handoff engine ticking on the main queue against the modem simulator
// (a device on a link of its own) and a scripted antenna controller:
// transmit decisions, selection, handoffs, blockage and backup beams,
// events, commands and tracking records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "common/ahead/ahead_report.h"
#include "common/geo/coordinated_area_file.h"
#include "common/geo/geography_status.h"
#include "common/geo/look_angles.h"
#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"
#include "common/mcmd/catalogue.h"
#include "common/trace/decision_record.h"
#include "daemon/acu/acu_manager.h"
#include "daemon/core/event.h"
#include "daemon/ferrycast/transfer.h"
#include "daemon/geo/shoreline_database.h"
#include "daemon/handoff/tarv_manager.h"
#include "daemon/logs/tracking_log_manager.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/dispatch.h"
#include "tests/support/factory_defaults.h"
#include "tests/support/main_loop.h"
#include "tests/support/modem_sim.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_acu.h"
#include "tools/shoreline/shoreline_writer.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using kvnd::acu::acu_state;

// Positions are integers in millionths of a degree. Even 180 degrees fits into 32 signed bits.
constexpr std::int32_t deg = 1000000;

// Records events as the process-wide sink. The engine writes them from the main queue while the
// test's thread polls for them, so each access takes the lock. The destructor unregisters the sink
// before the object goes away.
class event_log : public kvnd::event_sink {
 public:
  event_log() { kvnd::set_event_sink(this); }
  ~event_log() override { kvnd::set_event_sink(nullptr); }
  void write(kvnd::severity level, kvnd::category kind, std::string_view text) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, kind, std::string(text)});
  }
  // Returns a copy, so the caller can search it without the lock while further events arrive.
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> t;
    for (const auto& e : entries_) t.push_back(e.text);
    return t;
  }
  // Compares whole texts; part of an event's text does not match.
  bool has(const std::string& text) const {
    const auto t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Counts by category, which lets a test show that nothing at all was said about the modem or the
  // antenna, whatever the wording.
  std::size_t count(kvnd::category kind) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.kind == kind; }));
  }

 private:
  struct entry {
    kvnd::severity level;
    kvnd::category kind;
    std::string text;
  };
  mutable std::mutex mutex_;
  std::vector<entry> entries_;
};

std::string bytes_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// half is half the side: square(5 * deg, 0, deg) reaches from 4 E to 6 E and from 1 S to 1 N. The
// corners run counterclockwise from the southwest.
kvnd::geo::vertex_list square(std::int32_t lon, std::int32_t lat, std::int32_t half) {
  return {{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}};
}

// Areas: 10 (0 deg) and 20 (30 deg E) both cover the origin, 20 also 40 deg
// E; 30 is for another band; 40 has no modem configuration.
class engine : public testing::Test {
 protected:
  // Builds the whole set-up: the files on disk, the optional modem simulator, the parameters, and
  // then the engine, taken through its lifecycle on the main queue. Files that a test adds, such
  // as a coordinated area map, must be written before this call. band_of_ten changes the band of
  // area 10 only.
  void start(std::vector<std::pair<std::string, std::string>> overrides = {}, int band_of_ten = 2) {
    std::filesystem::create_directories(dir.file("modem"));
    std::filesystem::create_directories(dir.file("config"));
    // The modem begins with service area 0, so the engine has no current area and its first choice
    // is a full handoff.
    dir.write("modem/config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1\n");
    if (with_modem) sim.emplace(std::vector<std::string>{"--model", "MDX50", "--store", dir.file("modem")});

    dir.write("config/service-areas",
              "#sam2\n"
              "10,0,1450000000,2000000,0,0,1,\"Ten\",\"\"," +
                  std::to_string(band_of_ten) +
                  "\n"
                  "20,0,1450000000,2000000,30000000,0,2,\"Twenty\",\"\",2\n"
                  "30,0,1450000000,2000000,60000000,0,2,\"Other band\",\"\",1\n"
                  "40,0,1450000000,2000000,90000000,0,2,\"No modem file\",\"\",2\n");
    // "home" ends at 20 degrees and "edge" at 25, so a vessel at 22 E leaves the first bound
    // without leaving the area. Only "edge" carries a modulation entry, which makes the change of
    // bound visible in the simulator.
    write_bounds(10,
                 {{1, "home", square(0, 0, 20 * deg), {}}, {2, "edge", square(0, 0, 25 * deg), {{512, {1, 1, 1, 1}}}}});
    // Reaches from 5 W to 45 E. It shares the origin and 22 E with area 10 and is alone among the
    // usable areas at 40 E; west of 5 W area 10 is alone.
    write_bounds(20, {{1, "east", square(20 * deg, 0, 25 * deg), {}}});
    // Areas 30 and 40 cover each position the tests use, so only the band of one and the missing
    // modem configuration of the other keep them from being chosen.
    write_bounds(30, {{1, "all", square(0, 0, 80 * deg), {}}});
    write_bounds(40, {{1, "all", square(0, 0, 80 * deg), {}}});
    for (int area : {10, 20, 30})
      dir.write("config/modem-config-" + std::to_string(area), "#ModemType:1\nRX_FREQ#0=2\n");

    read_factory_defaults(params);
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"CONFIG-ROOT", dir.file("config/")},
        {"SHORELINE-MAP-DATA", dir.file("none")},
        {"SHORELINE-MAP-INDEX", dir.file("none")},
        {"COORDINATED-AREA-MAP", dir.file("none")},
        {"TRACKING-FILE-PATH", dir.file("tracking.log")},
        {"REMOTE-MODEM-ADDRESS", with_modem ? "10.78.0.2" : "0.0.0.0"},
        {"REMOTE-MODEM-TYPE", "MDX50"},
        {"TICK-DELAY", "100"},
        {"HANDOFF-TICK-DELAY", "200"},
        {"MCMD-RETRY-COUNT", "2"},
        {"MCMD-RETRY-DELAY", "500"},
        {"ACU-TYPE", "scripted"},
        {"ACU-FREQBANDS", "2"},
        {"SHORELINE-INHIBIT", "0"},
    };
    // Defaults, then these settings, then the test's overrides: the later value wins, so a test
    // can replace any setting in the list.
    for (const auto& [name, value] : settings) params.set(name, 0, value);
    for (const auto& [name, value] : overrides) params.set(name, 0, value);

    // The script is shared by the whole process and outlives the fixture, so what an earlier test
    // left in it is cleared first.
    script() = acu_script{};
    // Runs at each antenna poll and notes whether transmission is allowed at that moment, which is
    // still the decision of the tick before. It uses unit, which is filled on the next line,
    // before the engine can poll.
    script().on_poll = [this] { transmit_at_poll.push_back(unit->transmit_allowed()); };
    unit.emplace(scripted_drivers());
    // Loading and starting run on the main queue, as the ticks do. The tracking log comes first so
    // that it is running when the engine starts.
    loop.call([&] {
      tracking.load({params, true});
      tracking.start();
      kvnd::transition(*unit, kvnd::lifecycle::loading, kvnd::lifecycle::loaded, [&] { unit->load({params, true}); });
      kvnd::transition(*unit, kvnd::lifecycle::starting, kvnd::lifecycle::running, [&] { unit->start(); });
    });
  }

  // The engine is stopped on the main queue, between ticks. Only then is the hook cleared: it
  // holds a pointer to this fixture, while the script lives on into the next test.
  ~engine() override {
    if (unit) {
      loop.call([&] {
        kvnd::transition(*unit, kvnd::lifecycle::stopping, kvnd::lifecycle::loaded, [&] { unit->stop(); });
        script().on_poll = nullptr;
      });
    }
  }

  void write_bounds(int area, const std::vector<kvnd::geo::bound_record>& bounds) {
    io::replace_file(dir.file("config/service-bounds-" + std::to_string(area)),
                     bytes_text(kvnd::geo::write_service_bound_file(bounds)));
  }

  // Runs fn on the main queue, between two ticks.
  template <class Fn>
  auto between_ticks(Fn&& fn) {
    // Hands back whatever fn returns, so a test can change the script and read a counter in a
    // single step that no tick can split.
    return loop.call(std::forward<Fn>(fn));
  }
  void move_to(std::int32_t lon, std::int32_t lat) {
    // Both coordinates change in one call; with two calls a poll could see the new longitude with
    // the old latitude.
    between_ticks([&] {
      script().longitude = lon;
      script().latitude = lat;
    });
  }
  void set_state(acu_state state) {
    between_ticks([&] { script().state = state; });
  }
  // The script's list of hints serves as the poll counter. It is read on the main queue because
  // the polls write to it there.
  std::size_t polls() {
    return between_ticks([&] { return script().hints.size(); });
  }
  // Asks for a tracking record and waits until it is written.
  void track() {
    // The count is taken before the request, since the record could be written before a later
    // reading. As in wait_polls, a timeout fails the test but returns only from this helper; the
    // test's own body goes on.
    const std::size_t before = tracking.records().record_count();
    between_ticks([&] { unit->track(); });
    ASSERT_TRUE(eventually([&] { return tracking.records().record_count() > before; }, 10s));
  }
  void wait_polls(std::size_t more) {
    // The target is counted from now, so polls that have already happened do not shorten the wait.
    const std::size_t target = polls() + more;
    ASSERT_TRUE(eventually([&] { return polls() >= target; }, 10s));
  }
  bool wait_event(const std::string& text) {
    // Searches the whole log, so an event from earlier in the test satisfies it at once. A test
    // that waits for a second occurrence has to count the texts itself.
    return eventually([&] { return events.has(text); }, 10s);
  }
  // A command's result; one that waits for the modem comes when it has
  // answered.
  bytes command(std::uint16_t code, const bytes& payload = {}) {
    // The command is dispatched on the main queue but awaited outside it. Waiting inside would
    // block the queue that has to go on working until the answer is there.
    const std::shared_future<bytes> result = between_ticks([&] { return dispatch_deferred(code, payload); });
    // Throws because a gtest ASSERT cannot be used in a function that returns a value.
    if (result.wait_for(10s) != std::future_status::ready) throw std::runtime_error("no result");
    return result.get();
  }

  // Must be set before start(), which decides by it whether there is a simulator and which modem
  // address is configured.
  bool with_modem = true;
  scratch_dir dir;
  std::optional<modem_sim> sim;
  kvnd::parameter_set params;
  event_log events;
  main_loop loop;
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::tracking_log_manager tracking;
  // Optional because the engine is created in start(). The parameters, the event log, the main
  // loop and the managers are declared before it and so outlive it.
  std::optional<kvnd::tarv_manager> unit;
  // Filled on the main queue by the poll hook, so tests copy it inside between_ticks.
  std::vector<bool> transmit_at_poll;
};

// At the origin both 10 and 20 are usable and 10 is taken. The move to 40 E leaves only 20, and
// the modem's area, the antenna's satellite at 30 E and the polarization 2 from the table must all
// follow.
TEST_F(engine, hands_off_to_the_covering_area_and_follows_the_vessel) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  EXPECT_EQ(sim->query("area"), "10");
  EXPECT_TRUE(eventually([&] { return sim->query("transmit") == "on"; }));
  EXPECT_EQ(between_ticks([] { return script().pointed.back().longitude; }), 0);
  EXPECT_THAT(events.texts(), testing::Contains("Transmit Enabled, ACU Tracking"));

  move_to(40 * deg, 0);  // only area 20 covers it
  ASSERT_TRUE(wait_event("Handoff succeeded to [20(1)] Twenty"));
  EXPECT_EQ(sim->query("area"), "20");
  EXPECT_EQ(between_ticks([] { return script().pointed.back().longitude; }), 30 * deg);
  EXPECT_EQ(between_ticks([] { return script().pointed.back().polarization; }), 2u);
  EXPECT_FALSE(events.has("Handoff succeeded to [30(1)] Other band")) << "another band is never chosen";
}

// Leaving "home" does not lead to a new choice of area: 20 covers 22 E as well, but the engine
// stays on 10 and only changes the bound, with the modulation table that belongs to it.
TEST_F(engine, bound_transition_updates_the_modulation_table) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  move_to(22 * deg, 0);  // outside "home", inside "edge"; area 20 covers too
  ASSERT_TRUE(wait_event("Transitioned from service bound 1 to 2."));
  EXPECT_EQ(sim->query("modulation"), "512 1 1 1 1\n");
  // After the status and the flag come area 10, bound 2 and the length 9 of "Ten(edge)". The zero
  // that follows is the length of an empty status text.
  EXPECT_EQ(command(code::status_text),
            hex("00 01") + be32(10) + be32(2) + be32(9) + text("Ten(edge)") + be32(0) + hex("00"));
}

// The decision trace over a scripted voyage: each handoff and transition
// with the rule that fired, the refused candidates with their reasons.
TEST_F(engine, the_trace_says_why_each_decision_was_taken) {
  using namespace kvnd::trace;
  // A blockage leads to a backup after one second, while a listed area stays on the list for 30,
  // longer than this part of the voyage needs.
  start({{"ACU-BACKUPBEAM", "1"}, {"BLOCKAGE-CHECK-TIMEOUT", "1"}, {"BLOCKAGE-LIST-TIMEOUT", "30"}});
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  move_to(22 * deg, 0);  // "edge" of 10; 20 covers too
  ASSERT_TRUE(wait_event("Transitioned from service bound 1 to 2."));
  move_to(40 * deg, 0);  // only 20
  ASSERT_TRUE(wait_event("Handoff succeeded to [20(1)] Twenty"));
  move_to(22 * deg, 0);
  // The engine has to see the vessel back at 22 E before the blockage starts; at 40 E area 10 does
  // not cover and could not serve as the backup.
  wait_polls(2);
  set_state(acu_state::blockage);
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(2)] Ten"));
  // Ends the blockage, which would otherwise send the beam on to another area after a further
  // second.
  set_state(acu_state::tracking);

  // Asks for up to 64 records starting with the newest. The reply holds a status byte, the number
  // of records held, the number returned, and then the records.
  const bytes result = command(code::read_decision_records, be32(0) + be32(64));
  io::packet::input_stream in(result.data(), result.size());
  ASSERT_EQ(in.read<std::uint8_t>(), 0);
  const auto held = in.read<std::uint32_t>();
  const auto returned = in.read<std::uint32_t>();
  EXPECT_LE(returned, held);
  std::vector<decision_record> records;  // oldest first
  // The reply runs from newest to oldest; inserting at the front turns it into the order of the
  // voyage.
  for (std::uint32_t i = 0; i < returned; ++i) records.insert(records.begin(), read_decision(in));
  EXPECT_EQ(in.remaining(), 0u);

  // The part of a record that identifies a change of beam. Comparing just these fields leaves out
  // the times and sequence numbers, which differ from run to run.
  struct seen {
    decision_kind kind;
    rule fired;
    std::uint32_t to_area, to_bound;
    outcome result;
    bool operator==(const seen&) const = default;
  };
  std::vector<seen> beams;
  for (const auto& r : records) {
    if (r.kind == decision_kind::handoff || r.kind == decision_kind::bound_transition) {
      beams.push_back({r.kind, r.fired, r.to_area, r.to_bound, r.result});
    }
  }
  // At least four, not exactly four, so a change of beam after the scripted ones does not fail the
  // test.
  ASSERT_GE(beams.size(), 4u) << format_text(records.back());
  EXPECT_EQ(beams[0], (seen{decision_kind::handoff, rule::first_area, 10, 1, outcome::done}));
  EXPECT_EQ(beams[1], (seen{decision_kind::bound_transition, rule::bound_change, 10, 2, outcome::done}));
  EXPECT_EQ(beams[2], (seen{decision_kind::handoff, rule::left_coverage, 20, 1, outcome::done}));
  EXPECT_EQ(beams[3], (seen{decision_kind::handoff, rule::backup_beam, 10, 2, outcome::done}));

  const auto first = std::find_if(records.begin(), records.end(),
                                  [](const decision_record& r) { return r.fired == rule::first_area; });
  // The chosen candidate comes first with an empty note. 20 was usable but second in order; 30 and
  // 40 are marked as not usable, each with the check that refused it.
  EXPECT_THAT(first->candidates,
              testing::ElementsAre(candidate_note{10, 1, true, true, ""},
                                   candidate_note{20, 1, true, false, "area 10 comes first"},
                                   candidate_note{30, 1, false, false, "its band X is not the antenna's band Ku"},
                                   candidate_note{40, 1, false, false, "no MDX50 part in its modem configuration"}));
  EXPECT_EQ(first->from_area, 0u);
  EXPECT_EQ(first->acu_state, 0) << "tracking";

  const auto left = std::find_if(records.begin(), records.end(),
                                 [](const decision_record& r) { return r.fired == rule::left_coverage; });
  // The record keeps the position of the decision, 40 E, and the beam that was left: area 10 with
  // bound 2, taken over at 22 E.
  EXPECT_EQ(left->longitude, 40 * deg);
  EXPECT_EQ(left->from_area, 10u);
  EXPECT_EQ(left->from_bound, 2u);

  const auto backup = std::find_if(records.begin(), records.end(),
                                   [](const decision_record& r) { return r.fired == rule::backup_beam; });
  ASSERT_GE(backup->candidates.size(), 2u);
  EXPECT_EQ(backup->acu_state, 2) << "blockage";
  // The note ends with the seconds left on the list, which depend on the timing, so only its
  // beginning is compared.
  EXPECT_THAT(backup->candidates[1].note, testing::StartsWith("on the blockage list for "));
  EXPECT_EQ(backup->candidates[1].area, 20u);

  // The records are oldest first, so this finds the first time transmission was stopped. The
  // detail shows that it took three blocked polls, not one.
  const auto inhibited = std::find_if(records.begin(), records.end(), [](const decision_record& r) {
    return r.kind == decision_kind::transmit && !r.transmit;
  });
  ASSERT_NE(inhibited, records.end());
  EXPECT_EQ(inhibited->fired, rule::antenna_state);
  EXPECT_EQ(inhibited->detail, "blocked for 3 polls");
  const auto allowed = std::find_if(records.begin(), records.end(), [](const decision_record& r) {
    return r.kind == decision_kind::transmit && r.transmit;
  });
  ASSERT_NE(allowed, records.end());
  EXPECT_EQ(allowed->fired, rule::geography);
  EXPECT_EQ(allowed->disposition, 1);

  // Paged: the newest record alone, then the one before it.
  const bytes newest = command(code::read_decision_records, be32(0) + be32(1));
  const bytes second = command(code::read_decision_records, be32(1) + be32(1));
  io::packet::input_stream a(newest.data(), newest.size()), b(second.data(), second.size());
  // Skips the status byte and the count of records held, which leaves the number returned as the
  // next value.
  a.skip(5);
  b.skip(5);
  ASSERT_EQ(a.read<std::uint32_t>(), 1u);
  ASSERT_EQ(b.read<std::uint32_t>(), 1u);
  EXPECT_EQ(read_decision(a).sequence, read_decision(b).sequence + 1);
}

TEST_F(engine, third_blockage_poll_stops_transmission) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  wait_polls(3);
  // The state and the index are taken in one step, so the entry at before belongs to the first
  // poll that reports the blockage.
  const std::size_t before = between_ticks([&] {
    script().state = acu_state::blockage;
    return transmit_at_poll.size();
  });
  wait_polls(5);
  const std::vector<bool> seen = between_ticks([&] { return transmit_at_poll; });
  // At each poll the flag is the previous tick's decision.
  ASSERT_GE(seen.size(), before + 4);
  EXPECT_TRUE(seen[before]) << "before the first blockage poll";
  EXPECT_TRUE(seen[before + 1]) << "after one blockage poll";
  EXPECT_TRUE(seen[before + 2]) << "after two";
  EXPECT_FALSE(seen[before + 3]) << "after three";
  EXPECT_TRUE(eventually([&] { return sim->query("transmit") == "off"; }));
  EXPECT_THAT(events.texts(), testing::Contains("Transmit Disabled, ACU Blockage"));
  EXPECT_EQ(between_ticks([&] { return unit->status_text(); }), "acu blockage");
}

TEST_F(engine, long_blockage_switches_between_backup_beams) {
  // The list time of 30 s is far longer than the check time of 1 s, so area 10 is still listed
  // when 20 is blocked in its turn.
  start({{"ACU-BACKUPBEAM", "1"}, {"BLOCKAGE-CHECK-TIMEOUT", "1"}, {"BLOCKAGE-LIST-TIMEOUT", "30"}});
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  wait_polls(2);
  set_state(acu_state::blockage);
  // After a second of blockage 10 goes on the list and the unlisted 20 is
  // chosen; after another second blocked on 20 both are listed and the one
  // that leaves the list sooner, 10, comes first again.
  ASSERT_TRUE(wait_event("Handoff succeeded to [20(1)] Twenty"));
  // The first handoff to 10 is already in the log and wait_event would return at once, so the
  // occurrences are counted until there are two.
  ASSERT_TRUE(eventually(
      [&] {
        const auto texts = events.texts();
        return std::count(texts.begin(), texts.end(), std::string("Handoff succeeded to [10(1)] Ten")) == 2;
      },
      10s));
  const auto texts = events.texts();
  const auto first_twenty = std::find(texts.begin(), texts.end(), std::string("Handoff succeeded to [20(1)] Twenty"));
  // Searching from the handoff to 20 onward proves the order: the second handoff to 10 came after
  // it.
  EXPECT_NE(std::find(first_twenty, texts.end(), std::string("Handoff succeeded to [10(1)] Ten")), texts.end());
}

TEST_F(engine, blockage_at_start_switches_at_once_with_a_backup_beam) {
  start({{"ACU-BACKUPBEAM", "1"}, {"BLOCKAGE-CHECK-TIMEOUT", "60"}});
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  // The check timer is still 0 only until the first non-blockage poll; this
  // engine was tracking, so a blockage now waits its 60 s.
  set_state(acu_state::blockage);
  // Ten polls, with a tick delay of 100 ms, are over long before the 60 s have passed.
  wait_polls(10);
  EXPECT_FALSE(events.has("Handoff succeeded to [20(1)] Twenty"));
}

// When the modem reports another area than the engine holds, the engine takes over the modem's. It
// does not program the modem back, and it does not log a handoff.
TEST_F(engine, modem_report_rules_the_current_area) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  const std::string text = "SERVICE_AREA_ID#0=20\nRX_FREQ#0=1\n";
  // Replaces the modem's configuration from outside, as an operator could, without the engine
  // taking part.
  kvnd::ferrycast::put_file(1, modem_sim::address, "config-both",
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  ASSERT_TRUE(wait_event("Current service area mismatch, updated TARV to match modem. (modem = 20, tarv = 10)"));
  // Leaves time for an unwanted handoff to show before its absence is checked.
  wait_polls(3);
  EXPECT_EQ(command(code::read_automatic_handoff), hex("00 01") + be32(20));
  EXPECT_FALSE(events.has("Handoff succeeded to [20(1)] Twenty")) << "nothing is programmed";

  // A modem that reports no area turns automatic handoffs off, and the reply shows both the
  // cleared flag and area 0.
  sim->set("area-zero", "1");
  ASSERT_TRUE(wait_event("SOTM was disabled from modem console. Automatic handoffs disabled."));
  EXPECT_EQ(command(code::read_automatic_handoff), hex("00 00") + be32(0));
}

TEST_F(engine, drifting_antenna_is_pointed_back) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  // Turns the antenna 5 degrees away from area 10's satellite and notes the number of pointings in
  // the same step, so a correction by the very next tick is counted as new.
  const std::size_t pointed = between_ticks([] {
    script().satellite = 5 * deg;
    return script().pointed.size();
  });
  ASSERT_TRUE(eventually([&] { return between_ticks([] { return script().pointed.size(); }) > pointed; }));
  EXPECT_EQ(between_ticks([] { return script().satellite; }), 0);
  // The failure is set together with the drift, so the next correction cannot succeed before it
  // takes effect.
  between_ticks([] {
    script().point_failure = "antenna stuck";
    script().satellite = 5 * deg;
  });
  EXPECT_TRUE(wait_event("ACU Handoff failed to [10], antenna stuck"));
}

TEST_F(engine, without_a_modem_nothing_is_said_about_modem_or_antenna) {
  // Has to come before start(), which then leaves out the simulator and configures the address
  // 0.0.0.0.
  with_modem = false;
  start();
  wait_polls(4);
  EXPECT_EQ(events.count(kvnd::category::modem), 0u);
  EXPECT_EQ(events.count(kvnd::category::acu), 0u);
  EXPECT_EQ(between_ticks([&] { return unit->status_text(); }), "err modem config");
  // No area and no bound, then the name "none" with its length 4 and the status text with its
  // length 16. This is the same text as status_text() gives above.
  EXPECT_EQ(command(code::status_text), hex("00 00") + be32(0) + be32(0) + be32(4) + text("none") + be32(16) +
                                            text("err modem config") + hex("00"));
}

TEST_F(engine, manual_handoffs) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  // The request holds the area, the bound, a flag to repeat the programming even if nothing
  // changes, and a flag to switch automatic handoffs off.
  auto manual = [&](std::uint32_t area, std::uint32_t bound, bool reprogram, bool set_manual) {
    return command(code::manual_handoff,
                   be32(area) + be32(bound) + hex(reprogram ? "01" : "00") + hex(set_manual ? "01" : "00"));
  };
  // Area 10 exists but has only bounds 1 and 2. The request also asks for manual mode, and the
  // check that follows shows that a refusal leaves the mode as it was.
  EXPECT_EQ(manual(10, 7, true, true), hex("81") + text("Invalid service area/bound id requested!"));
  EXPECT_EQ(command(code::read_automatic_handoff), hex("00 01") + be32(10)) << "a refused request changes nothing";

  // Another bound in the current area: the modulation table is sent to the modem, but no handoff
  // takes place.
  EXPECT_EQ(manual(10, 2, false, true), hex("00"));
  EXPECT_EQ(command(code::read_automatic_handoff), hex("00 00") + be32(10));
  EXPECT_EQ(sim->query("modulation"), "512 1 1 1 1\n");
  EXPECT_FALSE(events.has("Transitioned from service bound 1 to 2.")) << "no event for a manual bound change";

  EXPECT_EQ(manual(20, 1, false, true), hex("00"));
  ASSERT_TRUE(wait_event("Handoff succeeded to [20(1)] Twenty"));
  // Area 20 with bound 1 is already current. With the first flag set the handoff is carried out
  // again, so its event appears a second time.
  EXPECT_EQ(manual(20, 1, true, true), hex("00"));
  EXPECT_TRUE(eventually([&] {
    const auto t = events.texts();
    return std::count(t.begin(), t.end(), std::string("Handoff succeeded to [20(1)] Twenty")) == 2;
  })) << "reprogram repeats the handoff to the current area";
}

// A manual change of bound waits for the modem; the command's answer waits
// with it, other commands do not.
TEST_F(engine, a_manual_bound_change_to_a_silent_modem_fails_while_other_commands_are_answered) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  sim->set("silent", "1");
  const std::shared_future<bytes> manual =
      between_ticks([] { return dispatch_deferred(0xDE, be32(10) + be32(2) + hex("00 01")); });
  // The mode already reads as manual, although the change of bound has not been answered yet.
  EXPECT_EQ(command(code::read_automatic_handoff), hex("00 00") + be32(10)) << "answered while the modem is awaited";
  EXPECT_EQ(manual.wait_for(0s), std::future_status::timeout);
  // Allows for the retries, configured as two with 500 ms between them, before the command gives
  // up.
  ASSERT_EQ(manual.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(manual.get(), hex("81") + text("Error occured while updating modem modulation table!"));
  EXPECT_EQ(between_ticks([&] { return unit->current_bound(); }), 1u) << "the bound stays";
}

TEST_F(engine, handoff_without_an_antenna_controller_fails_cleanly) {
  // Without a device the antenna manager's band stays 0: an area of band 0
  // is usable, and its handoff must fail without touching a device.
  start({{"ACU-TYPE", ""}}, 0);
  // The command answers success as soon as the request is accepted. The failure comes later, as an
  // event and in the status text.
  EXPECT_EQ(command(code::manual_handoff, be32(10) + be32(1) + hex("01 01")), hex("00"));
  EXPECT_TRUE(wait_event("Handoff failed to [10(1)], Invalid ACU type!"));
  EXPECT_TRUE(eventually([&] { return between_ticks([&] { return unit->status_text(); }) == "err acu config"; }));
}

TEST_F(engine, settings_commands) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  EXPECT_EQ(command(code::presence_check), hex("00"));
  EXPECT_EQ(command(code::read_modem_address_and_model), hex("00 0A 4E 00 02 3A"));
  EXPECT_EQ(command(code::read_default_shoreline_distance), hex("00 00 00 00 00 00 00 00 00"));
  // The distance travels as an eight-byte real. It is written with the program's own stream, so
  // the test uses the same byte order as the command.
  std::uint8_t real[8];
  io::packet::output_stream r(real, 8);
  r.write<double>(12.5);
  // Some setters answer with an empty result and others with a zero byte. Both forms are fixed
  // here, because a client has to know which one to expect.
  EXPECT_EQ(command(code::set_default_shoreline_distance, bytes(real, real + 8)), bytes{});
  EXPECT_EQ(command(code::read_default_shoreline_distance), hex("00") + bytes(real, real + 8));
  EXPECT_TRUE(events.has("Default shoreline set to 12.5Km from host 0.0.0.0"));
  EXPECT_EQ(command(code::set_stealth_mode, hex("01")), bytes{});
  EXPECT_TRUE(events.has("Stealth mode enabled from host 0.0.0.0"));
  EXPECT_EQ(command(code::read_tx_inhibit_on_acu_poll_failure), hex("00 01"));
  EXPECT_EQ(command(code::set_tx_inhibit_on_acu_poll_failure, hex("00")), hex("00"));
  EXPECT_EQ(command(code::read_tx_inhibit_on_acu_poll_failure), hex("00 00"));
  EXPECT_EQ(command(code::read_tx_inhibit_on_shoreline_hit), hex("00 01"));
  EXPECT_EQ(command(code::set_tx_inhibit_on_shoreline_hit, hex("00")), hex("00"));
  EXPECT_EQ(command(code::read_tx_inhibit_on_shoreline_hit), hex("00 00"));
  // Each bound is listed with its id, the length of its name and the name.
  EXPECT_EQ(command(code::list_service_bounds, be32(10)),
            hex("00") + be32(2) + be32(1) + be32(4) + text("home") + be32(2) + be32(4) + text("edge"));
  EXPECT_EQ(command(code::set_automatic_handoff, hex("00")), bytes{});
  EXPECT_TRUE(events.has("Automatic Handoff Mode changed to disabled."));
  const bytes statistics = command(code::acu_poll_statistics);
  // The figures depend on the number of polls so far, so only the least length of the reply is
  // checked.
  ASSERT_GE(statistics.size(), 13u);
  EXPECT_EQ(command(code::clear_poll_statistics), hex("00"));
  EXPECT_EQ(command(code::modem_poll_statistics), hex("00") + be32(0) + be32(0) + be32(0));

  // Values changed by command must reach the saved parameters, each as text: the distance as
  // "12.5" and the switches as "true" or "false".
  kvnd::parameter_set saved;
  between_ticks([&] { unit->save(saved); });
  EXPECT_EQ(saved.get_text("SHORELINE-INHIBIT"), "12.5");
  EXPECT_EQ(saved.get_text("STEALTH-MODE"), "true");
  EXPECT_EQ(saved.get_text("REMOTE-MODEM-TYPE"), "MDX50");
  EXPECT_EQ(saved.get_text("TX-INHIBIT-ON-SHORELINE-HIT"), "false");

  // Comes last because model 3C is unknown to the engine and makes the polls fail from here on.
  // The parameters above were saved while the model was still known.
  EXPECT_EQ(command(code::set_modem_address_and_model, hex("0A 4E 00 02 3C")), bytes{});
  EXPECT_EQ(command(code::read_modem_address_and_model), hex("00 0A 4E 00 02 3C"));
  EXPECT_TRUE(eventually([&] { return between_ticks([&] { return unit->acu_poll().error; }) == "Unsupported Modem"; }))
      << "an unknown model makes every ACU poll after a status read fail";
  EXPECT_TRUE(wait_event("Unsupported Modem"));
}

TEST_F(engine, tracking_record) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  move_to(1 * deg, 2 * deg);
  // The record polls the antenna itself, so it holds the new position without waiting for a tick.
  track();
  const auto record = tracking.records().read_at(tracking.records().record_count() - 1);
  ASSERT_TRUE(record);
  // Both flags are set when the modem and the antenna answer. With both silent, as at the end of
  // this test, the value is 0.
  EXPECT_EQ(record->flags, 3);
  EXPECT_EQ(record->modem_model, 58);
  EXPECT_EQ(record->longitude, 1 * deg);
  EXPECT_EQ(record->latitude, 2 * deg);
  EXPECT_EQ(record->satellite_position, 0);
  EXPECT_EQ(record->status_length, 26);
  EXPECT_EQ(record->acu_state, 0u);

  between_ticks([] { script().poll_failure = "no answer"; });
  sim->set("silent", "1");
  track();
  const auto failed = tracking.records().read_at(tracking.records().record_count() - 1);
  EXPECT_EQ(failed->flags, 0);
}

// Position noise on a coordinated area's edge: in and out at every poll.
TEST_F(engine, at_a_wobbling_edge_of_a_coordinated_area_transmission_stops_once) {
  kvnd::geo::coordinated_area_file areas;
  // The map is written before start() because the engine reads it while loading.
  areas.areas = {{9, 0, 0, 0, square(5 * deg, 0, deg)}};  // from 4 E to 6 E
  dir.write("cam", bytes_text(kvnd::geo::write_coordinated_area_file(areas)));
  start({{"COORDINATED-AREA-MAP", dir.file("cam")}, {"INHIBIT-RESUME-SECONDS", "1"}});
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  ASSERT_TRUE(eventually([&] { return sim->query("transmit") == "on"; }));
  const std::size_t before = between_ticks([&] {
    // Replaces the fixture's hook and so has to go on recording the flag itself. For 20 polls the
    // longitude alternates between 0.001 degree inside the edge at 4 E and 0.001 outside, then
    // stays at 3 E. The first poll is inside, which starts the hold.
    script().on_poll = [this, n = 0]() mutable {
      transmit_at_poll.push_back(unit->transmit_allowed());
      script().longitude = n >= 20 ? 3 * deg : n % 2 == 0 ? 4 * deg + 1000 : 4 * deg - 1000;
      ++n;
    };
    return transmit_at_poll.size();
  });
  ASSERT_TRUE(wait_event("Exited geographic blockage"));
  const auto texts = events.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Entered coordinated area 9"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Exited geographic blockage"), 1);
  const std::vector<bool> seen = between_ticks([&] { return transmit_at_poll; });
  int stops = 0;
  // Counts the changes from allowed to stopped. The noise crosses the edge at every poll, yet the
  // one-second wait begins anew with each poll inside, so there must be only one.
  for (std::size_t i = before + 1; i < seen.size(); ++i) stops += seen[i - 1] && !seen[i];
  EXPECT_EQ(stops, 1) << "the transmitter switched off once";

  using namespace kvnd::trace;
  const bytes result = command(code::read_decision_records, be32(0) + be32(8));
  io::packet::input_stream in(result.data(), result.size());
  // Skips the status byte and the two counts; the records fill the rest of the reply.
  in.skip(9);
  std::vector<decision_record> transmit;  // newest first
  while (in.remaining() > 0) {
    decision_record r = read_decision(in);
    if (r.kind == decision_kind::transmit) transmit.push_back(std::move(r));
  }
  ASSERT_GE(transmit.size(), 3u);
  EXPECT_TRUE(transmit[0].transmit);
  EXPECT_EQ(transmit[0].fired, rule::geography);
  // The seconds are matched by a pattern without a leading zero, since a late tick may find more
  // than one second passed but never less.
  EXPECT_THAT(transmit[0].detail, testing::MatchesRegex("out of coordinated area 9 for [1-9][0-9]* s"))
      << "a second at least after the last poll inside";
  // Read backwards: transmission resumed, before that it waited outside the area, and before that
  // it was stopped inside. The wait has a record of its own with the reason for holding on.
  EXPECT_EQ(transmit[1].fired, rule::resume_wait);
  EXPECT_FALSE(transmit[1].transmit);
  EXPECT_EQ(transmit[1].detail, "out of coordinated area 9 for 0 s: resumes after 1 s outside");
  EXPECT_EQ(transmit[2].detail, "inside coordinated area 9");
  EXPECT_EQ(transmit[2].disposition, 2);
}

// The shore 10 km away, and a database whose segments are up to 0.4 km
// long: shoreline counts within 10.2 km, and transmission resumes only
// beyond 11.2 km.
TEST_F(engine, near_the_shore_transmission_resumes_beyond_the_margin_and_says_what_holds_it) {
  tarv::shoreline::tile_grid grid(360, 180);
  kvnd::geo::vertex_list coast;  // along 1 E, a vertex every 0.01 degree
  // A vertex lies exactly on the equator, where the vessel sails, so the distance to the coast is
  // the distance to that vertex.
  for (int i = -100; i <= 100; ++i) coast.push_back({1 * deg, i * 10000});
  grid.add_segment(coast);
  tarv::shoreline::write_database(grid, dir.file("shore.idx"), dir.file("shore.dat"));
  // Gives the longest segment, the size of the data file and the source's name. Half of the 0.4 km
  // is added to the limit, which makes 10.2 km out of 10.
  dir.write("shore.dat.max-segment", "max-segment-km 0.4\ndata-bytes " +
                                         std::to_string(std::filesystem::file_size(dir.file("shore.dat"))) +
                                         "\nsource a straight coast\n");
  // Finds by halving the longitude at the given distance from the coast. near stays closer than km
  // and far at least km away, until they are one millionth of a degree apart; far is returned, so
  // the distance is never below the one asked for.
  const auto west_of_coast = [](double km) {
    std::int32_t near = 1 * deg, far = 0;
    while (near - far > 1) {
      const std::int32_t mid = far + (near - far) / 2;
      (kvnd::geo::shoreline_database::vertex_distance({{1 * deg, 0}}, {mid, 0}) < km ? near : far) = mid;
    }
    return far;
  };
  start({{"SHORELINE-MAP-DATA", dir.file("shore.dat")},
         {"SHORELINE-MAP-INDEX", dir.file("shore.idx")},
         {"SHORELINE-INHIBIT", "10"},
         {"INHIBIT-RESUME-SECONDS", "0"},
         {"SHORELINE-RESUME-MARGIN", "1"}});
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  // 10.1 km is outside the configured 10 km and counts as near only because of the extra 0.2 km.
  move_to(west_of_coast(10.1), 0);  // within the limit and the database's margin
  ASSERT_TRUE(wait_event("Entered shoreline proximity"));
  // 10.7 km lies between the limit of 10.2 km and the resume distance of 11.2 km, so a new
  // approach would still be allowed here, but an existing stop is not lifted.
  move_to(west_of_coast(10.7), 0);  // out of it, but not by the resume margin
  const auto held = [&] {
    const bytes result = command(code::read_geography_status);
    io::packet::input_stream in(result.data(), result.size());
    in.skip(1);
    return kvnd::geo::read_geography_status(in);
  };
  ASSERT_TRUE(eventually([&] { return held().held_by == 11; }, 10s));
  // The resume time is 0 seconds, so if time alone decided, transmission would have come back
  // during these polls.
  wait_polls(5);
  EXPECT_EQ(held().held_by, 11) << "held for as long as the vessel stays within the margin";
  EXPECT_EQ(sim->query("transmit"), "off");
  EXPECT_EQ(between_ticks([&] { return unit->status_text(); }), "near shoreline");

  // The result byte for byte, but for the seconds outside at its end.
  std::uint8_t reals[4][8];
  // Writes the four reals of the reply in wire form: the longest segment, its half, the inhibit
  // distance and the resume margin.
  for (const auto& [at, value] : {std::pair{0, 0.4}, {1, 0.2}, {2, 10.0}, {3, 1.0}}) {
    io::packet::output_stream out(reals[at], 8);
    out.write<double>(value);
  }
  const auto real = [&](int at) { return bytes(reals[at], reals[at] + 8); };
  const bytes expected = hex("00 01") + real(0) + real(1) + be32(16) + text("a straight coast") + real(2) + be32(0) +
                         real(3) + hex("03") + be32(0) + hex("0B");
  const bytes result = command(code::read_geography_status);
  // The last four bytes are the seconds outside, which depend on the timing. They count in the
  // length but are left out of the comparison.
  ASSERT_EQ(result.size(), expected.size() + 4);
  EXPECT_EQ(to_hex(bytes(result.begin(), result.end() - 4)), to_hex(expected));

  // 11.4 km is beyond 11.2 km, so the hold ends at once, there being no resume time to wait for.
  move_to(west_of_coast(11.4), 0);
  ASSERT_TRUE(wait_event("Exited geographic blockage"));
  EXPECT_EQ(held().held_zone, 0);
  EXPECT_TRUE(eventually([&] { return sim->query("transmit") == "on"; }));
}

TEST_F(engine, resume_parameters_out_of_range_are_refused_and_their_built_in_defaults_resume_at_once) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  for (const auto& [name, value] : {std::pair{"INHIBIT-RESUME-SECONDS", "-1"}, {"SHORELINE-RESUME-MARGIN", "-0.5"}}) {
    // The set is built on the running parameters with one value changed, so the refusal must come
    // from that value, and the message has to name it.
    kvnd::parameter_set bad(&params);
    bad.set(name, 0, value);
    EXPECT_THAT([&] { between_ticks([&] {
                        unit->check({bad, false});
                      }); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(name)));
  }
  // A configuration of a unit that predates them holds neither.
  kvnd::parameter_set older;
  // Copies everything except the two resume parameters, with index and value, to obtain a
  // configuration in which they are absent rather than empty.
  params.for_each([&](const std::string& name, const kvnd::param::entry& e) {
    if (name != "INHIBIT-RESUME-SECONDS" && name != "SHORELINE-RESUME-MARGIN") older.set(name, e.index, e.value);
  });
  ASSERT_FALSE(older.contains("INHIBIT-RESUME-SECONDS"));
  between_ticks([&] { unit->reload({older, false}); });
  const bytes result = command(code::read_geography_status);
  io::packet::input_stream in(result.data(), result.size());
  in.skip(1);
  const kvnd::geo::geography_status status = kvnd::geo::read_geography_status(in);
  // Both fall back to 0, which means that transmission resumes without a wait and without an extra
  // distance.
  EXPECT_EQ(status.resume_seconds, 0u);
  EXPECT_EQ(status.resume_margin_km, 0.0);
  EXPECT_FALSE(status.shoreline_loaded);
}

// A tracking record polls the antenna between two ticks; a change of state
// it is the first to see is still written by the next tick, once.
TEST_F(engine, a_state_change_first_seen_by_a_tracking_record_is_written_once) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  // The change of state and the record are made in one step, so no tick can poll in between and
  // see the blockage first.
  between_ticks([&] {
    script().state = acu_state::blockage;
    unit->track();
  });
  ASSERT_TRUE(wait_event("Transmit Disabled, ACU Blockage"));
  // Further ticks get the chance to repeat the event before its occurrences are counted.
  wait_polls(3);
  const auto texts = events.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Transmit Disabled, ACU Blockage"), 1);
}

// The longitude on the equator, west of the satellite at 0, from which it
// stands at elevation degrees.
std::int32_t west_at_elevation(double elevation) {
  std::int32_t high = 0, low = -80 * deg;
  while (high - low > 1) {
    const std::int32_t mid = low + (high - low) / 2;
    (kvnd::geo::look_at({mid, 0}, 0, 0).elevation >= elevation ? high : low) = mid;
  }
  return low;
}

// Decodes a reply to read_decision_records. The nine bytes skipped are the status and the two
// counts.
std::vector<kvnd::trace::decision_record> trace_records(const bytes& result) {
  io::packet::input_stream in(result.data(), result.size());
  in.skip(9);
  std::vector<kvnd::trace::decision_record> records;  // newest first
  while (in.remaining() > 0) records.push_back(kvnd::trace::read_decision(in));
  return records;
}

TEST_F(engine, below_the_minimum_elevation_transmission_stops_and_resumes_half_a_degree_above) {
  // At the origin area 10's satellite is overhead while area 20's is between 50 and 60 degrees
  // high, so a minimum of 70 separates the two.
  start({{"MIN-ELEVATION", "70"}});
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  ASSERT_TRUE(eventually([&] { return sim->query("transmit") == "on"; }));
  using namespace kvnd::trace;
  const auto first = trace_records(command(code::read_decision_records, be32(0) + be32(64)));
  const auto handoff =
      std::find_if(first.begin(), first.end(), [](const decision_record& r) { return r.fired == rule::first_area; });
  ASSERT_NE(handoff, first.end());
  ASSERT_GE(handoff->candidates.size(), 2u);
  EXPECT_EQ(handoff->candidates[1].area, 20u);
  EXPECT_THAT(handoff->candidates[1].note,
              testing::MatchesRegex("elevation 5[0-9]\\.[0-9]° is below the minimum 70\\.0°"))
      << "the satellite at 30 E is too low from the equator at 0";
  ASSERT_EQ(handoff->looks.size(), handoff->candidates.size()) << "every candidate's look direction";
  // Looks are stored in millionths of a degree, hence the division.
  EXPECT_NEAR(handoff->looks[0].elevation / 1e6, 90, 0.01);

  // West, where only area 10 covers: its satellite sinks below 70 degrees.
  move_to(west_at_elevation(69.8), 0);
  ASSERT_TRUE(wait_event("Entered low satellite elevation"));
  EXPECT_TRUE(eventually([&] { return sim->query("transmit") == "off"; }));
  EXPECT_EQ(between_ticks([&] { return unit->status_text(); }), "low elevation");
  // 70.3 is above the minimum of 70 but below 70.5, where transmission resumes. The polls that
  // follow give a premature return time to show.
  move_to(west_at_elevation(70.3), 0);  // above the minimum, not by half a degree
  wait_polls(4);
  EXPECT_EQ(sim->query("transmit"), "off");
  EXPECT_FALSE(events.has("Exited low satellite elevation"));
  move_to(west_at_elevation(70.7), 0);
  ASSERT_TRUE(wait_event("Exited low satellite elevation"));
  EXPECT_TRUE(eventually([&] { return sim->query("transmit") == "on"; }));

  std::vector<decision_record> transmit;
  // The records come newest first, so index 0 is the return at 70.7 and index 1 the stop at 69.8.
  for (auto& r : trace_records(command(code::read_decision_records, be32(0) + be32(8)))) {
    if (r.kind == decision_kind::transmit) transmit.push_back(std::move(r));
  }
  ASSERT_GE(transmit.size(), 2u);
  EXPECT_EQ(transmit[0].fired, rule::elevation);
  EXPECT_TRUE(transmit[0].transmit);
  EXPECT_EQ(transmit[0].detail, "elevation 70.7° is back above the minimum 70.0° + 0.5°");
  EXPECT_EQ(transmit[1].fired, rule::elevation);
  EXPECT_FALSE(transmit[1].transmit);
  EXPECT_EQ(transmit[1].detail, "elevation 69.8° is below the minimum 70.0°");
  EXPECT_EQ(transmit[1].disposition, 4);
}

TEST_F(engine, the_look_ahead_command_says_what_comes_next_on_the_vessels_way) {
  using kvnd::ahead::read_report;
  // The zone lies around the stern. It matters at the end of this test, when the satellite is
  // straight behind the vessel.
  start({{"BLOCKAGE-ZONES", "170-190"}});
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  const auto report = [&] {
    const bytes result = command(code::read_look_ahead);
    io::packet::input_stream in(result.data(), result.size());
    EXPECT_EQ(in.read<std::uint8_t>(), 0);
    return read_report(in);
  };
  const auto course = report().course;
  // Either answer is right: which one comes depends on how many positions have been collected by
  // the time the command arrives.
  EXPECT_TRUE(course == kvnd::ahead::course_state::too_few_positions || course == kvnd::ahead::course_state::drifting)
      << "still at the origin";

  // East along the equator at 0.02 degrees a second, heading 90, from 19 E:
  // "home" ends at 20 E, "edge" (and area 10) at 25 E, where only 20 covers.
  const auto set_out = std::chrono::steady_clock::now();
  between_ticks([&] {
    script().heading = 90 * deg;
    // The longitude is worked out from the clock and not from the number of polls, so the speed
    // stays at 0.02 degrees a second however irregular the polls are. The start time is captured
    // by value.
    script().on_poll = [this, set_out] {
      transmit_at_poll.push_back(unit->transmit_allowed());
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - set_out).count();
      script().longitude = 19 * deg + static_cast<std::int32_t>(std::llround(s * 20000));
    };
  });
  kvnd::ahead::report r;
  // Repeats the command until the course is steady and events are found. r keeps the last report,
  // so a timeout can print it.
  ASSERT_TRUE(eventually(
      [&] {
        r = report();
        return r.course == kvnd::ahead::course_state::steady && !r.events.empty();
      },
      20s))
      << kvnd::ahead::format_text(r);
  EXPECT_NEAR(r.course_degrees, 90, 0.2);
  // A degree on the equator is 111.195 km: 0.02 of it a second gives about 8006 km an hour, or
  // 4323 knots.
  EXPECT_NEAR(r.speed_knots, 0.02 * 111.195 * 3600 / 1.852, 40) << "about 4,300 knots";
  ASSERT_EQ(r.events.size(), 2u) << kvnd::ahead::format_text(r);
  const double lon = r.longitude / 1e6;
  const auto& transition = r.events[0];
  EXPECT_EQ(transition.kind, kvnd::ahead::event_kind::bound_transition);
  EXPECT_EQ(transition.area, 10u);
  EXPECT_EQ(transition.bound, 2u);
  EXPECT_EQ(transition.area_text, "Ten");
  // Counted from the position in the report itself. From 19.2 E, for example, the bound at 20 E is
  // 0.8 / 0.02 = 40 s away and the end of the area at 25 E 290 s.
  EXPECT_NEAR(transition.seconds, (20 - lon) / 0.02, 1.5);
  const auto& handoff = r.events[1];
  EXPECT_EQ(handoff.kind, kvnd::ahead::event_kind::handoff);
  EXPECT_EQ(handoff.area, 20u);
  EXPECT_NEAR(handoff.seconds, (25 - lon) / 0.02, 1.5);
  EXPECT_NEAR(handoff.longitude, 25 * deg, 0.01 * deg);
  // Where the antenna looks for area 10's satellite: due west, right astern,
  // inside the zone.
  EXPECT_TRUE(r.current.known);
  EXPECT_EQ(r.current.area, 10u);
  // The satellite stands over the equator at 0, west of the vessel, so its azimuth is 270. With
  // heading 90 the relative azimuth is 180, in the middle of the zone.
  EXPECT_NEAR(r.current.azimuth, 270, 0.01);
  EXPECT_NEAR(r.current.relative_azimuth, 180, 0.01);
  EXPECT_EQ(r.current.hidden_by, "170-190");
  EXPECT_EQ(r.zones, "170-190");
  EXPECT_EQ(r.lookahead_minutes, 60u);
  EXPECT_LT(r.looked_seconds, 3600u) << "shortened at this speed";

  // Asked twice between two ticks, it is worked out once.
  const auto [one, two] = between_ticks([&] {
    return std::pair{dispatch(code::read_look_ahead), dispatch(code::read_look_ahead)};
  });
  EXPECT_EQ(one, two);
}

TEST_F(engine, sky_parameters_out_of_range_are_refused) {
  start();
  ASSERT_TRUE(wait_event("Handoff succeeded to [10(1)] Ten"));
  // Both ends of the ranges are tried for the elevation and the minutes; 90 itself is already too
  // much for the elevation. The two zone texts fail in their form or in the elevation after the
  // sign.
  const std::pair<const char*, const char*> wrong[] = {{"MIN-ELEVATION", "90"},     {"MIN-ELEVATION", "-1"},
                                                       {"BLOCKAGE-ZONES", "1-2-3"}, {"BLOCKAGE-ZONES", "10-20@95"},
                                                       {"LOOKAHEAD-MINUTES", "-5"}, {"LOOKAHEAD-MINUTES", "2000"}};
  for (const auto& [name, value] : wrong) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    kvnd::parameter_set bad(&params);
    bad.set(name, 0, value);
    // The check runs on the main queue, and its exception has to come back through between_ticks
    // to the test's thread, where the matcher catches it.
    EXPECT_THAT([&] { between_ticks([&] {
                        unit->check({bad, false});
                      }); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(name)));
  }
}

}  // namespace
