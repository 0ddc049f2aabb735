#pragma once
// A simulated VEXA antenna controller. Requests are datagrams of a message
// type, a sequence number and a payload; replies carry a flag byte with bit
// 7 set, the request's sequence, a status and a payload. It negotiates up
// to a configurable highest version, tells its identity, reports state
// (from the schedule), position and heading (from the vessel's route) for
// status requests of version 0 (type 2) and 1 (type 4, with the satellite
// it points at), and keeps the satellite and tuning text of a satellite
// request (type 3). Unknown messages, and type 4 below version 1, get
// status 1; a payload too short for its message gets status 2.
//
// Faults hit requests chosen by type (see fault_rule): drop (no reply),
// delay, error (a status of choice and its text), stale (the sequence of
// the request before), truncated (two bytes only) and unmarked (bit 7
// clear).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/sim/acu/datagram_server.h"
#include "tools/sim/acu/state_schedule.h"
#include "tools/sim/acu/transcript.h"
#include "tools/sim/acu/vexa/fault_rule.h"
#include "tools/sim/route/vessel.h"

namespace tarv::sim {

struct delay_rule {
  fault_rule when;
  std::chrono::milliseconds delay{0};
};

struct error_rule {
  fault_rule when;
  std::uint8_t status = 0;
  std::string text;
};

struct vexa_settings {
  std::uint8_t highest_version = 1;
  std::string identity = "VEXA,VX-SIM,1.0,00001,simulated";
  double satellite = 0;  // degrees east, pointed at before any satellite request
  std::vector<fault_rule> drop, stale, truncated, unmarked;
  std::vector<delay_rule> delay;
  std::vector<error_rule> error;
};

// "CODE[ TEXT]" of an error rule; std::invalid_argument when CODE is not
// 1 to 255.
error_rule parse_error_rule(const fault_rule& when);

class vexa_controller {
 public:
  enum status : std::uint8_t { success = 0, unknown_message = 1, malformed_request = 2 };

  // Writes "recv TYPE SEQUENCE LENGTH PAYLOAD" to log for every request.
  vexa_controller(vexa_settings settings, route vessel, state_schedule schedule, std::function<double()> clock,
                  transcript& log);

  // The reply to one request datagram; nothing when it goes unanswered.
  std::optional<datagram_reply> answer(std::span<const std::uint8_t> request);

  // Millionths of a degree.
  std::int32_t satellite() const { return satellite_; }
  const std::string& tuning() const { return tuning_; }

 private:
  struct outcome {
    std::uint8_t status = success;
    std::vector<std::uint8_t> payload;
  };

  outcome reply_to(std::uint8_t type, std::span<const std::uint8_t> payload);
  outcome point(std::span<const std::uint8_t> payload);
  std::vector<std::uint8_t> status_payload(bool with_satellite) const;
  template <class Rule>
  const Rule* hit(const std::vector<Rule>& rules, std::uint8_t type, unsigned nth) const;

  vexa_settings settings_;
  route vessel_;
  state_schedule schedule_;
  std::function<double()> clock_;
  transcript& log_;
  std::map<std::uint8_t, unsigned> received_;
  std::int32_t satellite_;
  std::string tuning_;
};

}  // namespace tarv::sim
