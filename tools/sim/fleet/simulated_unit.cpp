/*
 * Fills a simulated unit's bounded logs and builds units with a plausible starting state. The add
 * methods append at the back and drop the oldest entry once over capacity, so index 0 is the
 * oldest. make_unit uses them to give a new unit its first event and decision.
 */
#include "tools/sim/fleet/simulated_unit.h"

namespace fleet_sim {

void simulated_unit::add_event(std::uint32_t time, std::uint8_t severity, std::uint8_t category, std::string text) {
  if (text.size() > 80) text.resize(80);
  events.push_back({time, severity, category, std::move(text)});
  if (events.size() > event_capacity) events.pop_front();
}

void simulated_unit::add_track(const editor::tracking_record& record) {
  track.push_back(record);
  if (track.size() > track_capacity) track.pop_front();
}

void simulated_unit::add_decision(kvnd::trace::decision_record record) {
  // Replaces the caller's sequence. Numbers keep rising as old records leave: after 65 additions
  // the ring holds 2 to 65.
  record.sequence = next_decision++;
  decisions.push_back(kvnd::trace::clipped(std::move(record)));
  if (decisions.size() > decision_capacity) decisions.pop_front();
}

simulated_unit make_unit(net::ipv4 address, std::string name, std::uint32_t now, std::uint32_t seed) {
  simulated_unit u;
  u.address = address;
  u.name = std::move(name);
  u.started = now;
  // Spreads units by seed: seed 50 gives longitude -19,950,000 and latitude 30,050,000. The
  // remainder is cast to signed before adding, as unsigned arithmetic would wrap below zero.
  u.report.longitude = -20'000'000 + static_cast<std::int32_t>(seed % 40'000) * 1000;
  u.report.latitude = 30'000'000 + static_cast<std::int32_t>(seed % 20'000) * 1000;
  u.report.heading = 90'000'000;
  u.report.tick_delay_ms = 1000;
  u.report.tracking_period_min = 20;
  u.report.transmit = true;
  u.report.automatic = true;
  u.text.transmit = true;
  u.text.area = 1;
  u.text.bound = 1;
  u.text.area_text = "Atlantic West(Open Sea)";
  u.areas = {{1, 1450000000, 36000000, -30'000'000, 2, "Atlantic West", "", 2},
             {2, 1452000000, 36000000, 7'000'000, 1, "Europe East", "", 2}};
  u.bounds[1] = {{1, "Open Sea"}};
  u.bounds[2] = {{1, "Channel"}};
  u.add_event(now, 4, 0, "Started.");
  kvnd::trace::decision_record first;
  first.time = now;
  first.kind = kvnd::trace::decision_kind::handoff;
  first.fired = kvnd::trace::rule::first_area;
  first.to_area = 1;
  first.to_bound = 1;
  first.transmit = true;
  u.add_decision(first);
  return u;
}

}  // namespace fleet_sim
