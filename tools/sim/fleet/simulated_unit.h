#pragma once
// A unit as the fleet sees it through its command protocol, held in memory:
// its status, its event and tracking rings, its newest decisions and its
// service area table. Many of them answer from one socket (responder.h), so
// that a fleet of thousands fits one process.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/net/address.h"
#include "common/status/status_report.h"
#include "common/trace/decision_record.h"
#include "editor/transfer/log_records.h"
#include "fleet/protocol/unit_records.h"

namespace fleet_sim {

struct simulated_unit {
  net::ipv4 address;
  std::string name;
  std::uint32_t started = 0;  // wall-clock seconds
  kvnd::status::status_report report;
  kvnd::status::status_text text;
  std::deque<editor::event_record> events;
  std::deque<editor::tracking_record> track;
  std::deque<kvnd::trace::decision_record> decisions;  // oldest first
  std::uint32_t next_decision = 1;
  std::vector<fleet::protocol::area_record> areas;
  std::map<std::uint32_t, std::vector<fleet::protocol::bound_name>> bounds;
  bool silent = false;
  std::uint32_t acknowledgements = 0;  // registration acknowledgements received
  std::uint64_t requests = 0;          // request datagrams received, answered or not

  // The unit's rings, as the daemon's: at most 4095 events, 32767 records,
  // 64 decisions.
  static constexpr std::size_t event_capacity = 4095;
  static constexpr std::size_t track_capacity = 32767;
  static constexpr std::size_t decision_capacity = 64;

  void add_event(std::uint32_t time, std::uint8_t severity, std::uint8_t category, std::string text);
  void add_track(const editor::tracking_record& record);
  void add_decision(kvnd::trace::decision_record record);
};

// A unit of the table: sailing a parallel at its own longitude, in service
// area 1, transmitting, with a two-area table.
simulated_unit make_unit(net::ipv4 address, std::string name, std::uint32_t now, std::uint32_t seed);

}  // namespace fleet_sim
