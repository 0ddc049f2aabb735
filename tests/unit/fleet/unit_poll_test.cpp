// One poll of a unit against simulated units answering on loopback (the
// responder of tools/sim/fleet): what one poll reads, and that the next one
// reads only what is new. Binds the command port: runs in a private
// network namespace.

#include "fleet/collector/unit_poll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "fleet/config/config_view.h"
#include "tools/sim/fleet/responder.h"

namespace {

using namespace fleet::collector;
using fleet_sim::responder;
using fleet_sim::simulated_unit;
using testing::ElementsAre;

const net::ipv4 first_unit(127, 1, 0, 1);
const fleet::protocol::retry_policy quick{std::chrono::milliseconds(200), 3};

std::uint32_t now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

struct polled {
  poll_result result;
  std::uint64_t datagrams = 0;
};

polled poll_once(net::ipv4 unit, poll_memory memory, bool read_config = false,
                 fleet::protocol::retry_policy policy = quick) {
  fleet::protocol::command_client client;
  poll_request request;
  request.address = unit;
  request.policy = policy;
  request.memory = memory;
  request.read_config = read_config;
  request.now = now();
  polled out;
  start_poll(client, request, [&](poll_result r) { out.result = std::move(r); });
  client.run_until_idle();
  out.datagrams = client.datagrams_sent();
  return out;
}

std::vector<std::string> texts(const std::vector<editor::event_record>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.text);
  return out;
}

class unit_poll_test : public testing::Test {
 protected:
  unit_poll_test() : fleet_(make_units()) {}

  static std::vector<simulated_unit> make_units() {
    std::vector<simulated_unit> units;
    units.push_back(fleet_sim::make_unit(first_unit, "one", now() - 100, 1));
    units.push_back(fleet_sim::make_unit(net::ipv4(127, 1, 0, 2), "two", now() - 100, 2));
    return units;
  }

  template <class F>
  void change(F&& f) {
    fleet_.with_units([&](std::vector<simulated_unit>&) { f(fleet_.unit_at(first_unit)); });
  }

  responder fleet_;
};

TEST_F(unit_poll_test, the_first_poll_reads_the_status_and_all_of_the_logs) {
  change([](simulated_unit& u) {
    u.text.transmit = false;
    u.text.reason = "acu blockage";
    for (int i = 0; i < 40; ++i) u.add_event(now(), 3, 2, "event " + std::to_string(i));
    editor::tracking_record r;
    r.flags = 3;
    r.modem_model = 58;
    r.modem_status.assign(26, 7);
    for (int i = 0; i < 30; ++i) {
      r.time = 1000 + i;
      u.add_track(r);
    }
  });
  const auto p = poll_once(first_unit, {});
  ASSERT_TRUE(p.result.answered);
  ASSERT_TRUE(p.result.report && p.result.text);
  EXPECT_EQ(p.result.text->reason, "acu blockage");
  EXPECT_EQ(p.result.report->latitude, 30'000'000 + 1000);
  ASSERT_EQ(p.result.events.size(), 41u);
  EXPECT_EQ(p.result.events.front().text, "Started.");
  EXPECT_EQ(p.result.events.back().text, "event 39");
  ASSERT_EQ(p.result.track.size(), 30u);
  EXPECT_EQ(p.result.track.back().modem_status, std::vector<std::uint8_t>(26, 7));
  ASSERT_EQ(p.result.decisions.size(), 1u);
  EXPECT_EQ(p.result.decisions[0].fired, kvnd::trace::rule::first_area);
  EXPECT_FALSE(p.result.restarted) << "never polled before";
  EXPECT_TRUE(p.result.notes.empty()) << testing::PrintToString(p.result.notes);
}

TEST_F(unit_poll_test, a_poll_where_nothing_happened_is_one_request) {
  const auto first = poll_once(first_unit, {});
  const auto second = poll_once(first_unit, first.result.memory);
  EXPECT_TRUE(second.result.answered);
  EXPECT_EQ(second.datagrams, 1u);
  EXPECT_TRUE(second.result.events.empty());
  EXPECT_TRUE(second.result.decisions.empty());
  EXPECT_EQ(second.result.memory, first.result.memory);
}

TEST_F(unit_poll_test, the_next_poll_reads_only_what_is_new) {
  const auto first = poll_once(first_unit, {});
  change([](simulated_unit& u) {
    u.add_event(now(), 1, 1, "Handoff failed to [2(1)] Europe East");
    kvnd::trace::decision_record d;
    d.kind = kvnd::trace::decision_kind::handoff;
    d.fired = kvnd::trace::rule::left_coverage;
    d.result = kvnd::trace::outcome::failed;
    d.result_text = "modem did not answer";
    d.time = now();
    u.add_decision(d);
    editor::tracking_record r;
    r.time = 5000;
    u.add_track(r);
  });
  const auto second = poll_once(first_unit, first.result.memory);
  EXPECT_THAT(texts(second.result.events), ElementsAre("Handoff failed to [2(1)] Europe East"));
  ASSERT_EQ(second.result.decisions.size(), 1u);
  EXPECT_EQ(second.result.decisions[0].result_text, "modem did not answer");
  ASSERT_EQ(second.result.track.size(), 1u);
  EXPECT_EQ(second.result.track[0].time, 5000u);
}

TEST_F(unit_poll_test, a_pending_decision_is_read_again_until_the_unit_finishes_it) {
  change([](simulated_unit& u) {
    kvnd::trace::decision_record d;
    d.kind = kvnd::trace::decision_kind::handoff;
    d.result = kvnd::trace::outcome::pending;
    u.add_decision(d);
  });
  const auto first = poll_once(first_unit, {});
  ASSERT_EQ(first.result.decisions.size(), 2u);
  EXPECT_EQ(first.result.decisions.back().result, kvnd::trace::outcome::pending);
  change([](simulated_unit& u) { u.decisions.back().result = kvnd::trace::outcome::done; });
  const auto second = poll_once(first_unit, first.result.memory);
  ASSERT_EQ(second.result.decisions.size(), 1u);
  EXPECT_EQ(second.result.decisions[0].result, kvnd::trace::outcome::done);
  EXPECT_TRUE(poll_once(first_unit, second.result.memory).result.decisions.empty());
}

TEST_F(unit_poll_test, a_unit_that_started_again_is_told_and_its_decisions_read_anew) {
  const auto first = poll_once(first_unit, {});
  change([](simulated_unit& u) {
    u.started = now();
    u.decisions.clear();
    u.next_decision = 1;
    kvnd::trace::decision_record d;
    d.fired = kvnd::trace::rule::first_area;
    u.add_decision(d);
  });
  const auto second = poll_once(first_unit, first.result.memory);
  EXPECT_TRUE(second.result.restarted);
  ASSERT_EQ(second.result.decisions.size(), 1u);
  EXPECT_EQ(second.result.decisions[0].sequence, 1u);
}

TEST_F(unit_poll_test, a_silent_unit_is_not_answered_after_its_attempts) {
  change([](simulated_unit& u) { u.silent = true; });
  const auto started = std::chrono::steady_clock::now();
  const auto p = poll_once(first_unit, {});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(p.result.answered);
  EXPECT_EQ(p.datagrams, 3u);
  EXPECT_GE(took, std::chrono::milliseconds(600));
}

TEST_F(unit_poll_test, the_configuration_view_is_that_of_the_units_table) {
  fleet::config_view expected;
  change([&](simulated_unit& u) {
    expected.areas = u.areas;
    expected.bounds = u.bounds;
  });
  const auto p = poll_once(first_unit, {}, true);
  ASSERT_TRUE(p.result.config_view);
  EXPECT_EQ(*p.result.config_view, fleet::view_digest(expected));
  EXPECT_EQ(read_config_digest(first_unit, quick), p.result.config_view);
  change([](simulated_unit& u) { u.bounds[2][0].name = "Channel West"; });
  EXPECT_NE(read_config_digest(first_unit, quick), p.result.config_view);
}

TEST(unit_poll_loss, retries_get_through_a_link_that_loses_a_third_of_the_requests) {
  std::vector<simulated_unit> units;
  units.push_back(fleet_sim::make_unit(first_unit, "one", now(), 1));
  responder lossy(std::move(units), 0.33);
  int answered = 0;
  for (int i = 0; i < 10; ++i) {
    answered += poll_once(first_unit, {}, false, {std::chrono::milliseconds(100), 8}).result.answered ? 1 : 0;
  }
  EXPECT_EQ(answered, 10);
}

}  // namespace
