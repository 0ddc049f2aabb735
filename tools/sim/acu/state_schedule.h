#pragma once
// When the simulated antenna is not tracking: periods of searching,
// blockage or failure since the simulator started, optionally repeated.

#include <string_view>
#include <vector>

namespace tarv::sim {

enum class antenna_state { tracking, searching, blockage, failure };

struct period {
  antenna_state state;
  double start;   // seconds
  double length;  // seconds
};

class state_schedule {
 public:
  state_schedule() = default;
  // With a cycle above zero the periods repeat every cycle seconds.
  state_schedule(std::vector<period> periods, double cycle) : periods_(std::move(periods)), cycle_(cycle) {}

  // The first period that covers the time, tracking when none does.
  antenna_state at(double seconds) const;

 private:
  std::vector<period> periods_;
  double cycle_ = 0;
};

// "STATE@START+LENGTH,...", STATE one of searching, blockage, failure;
// seconds as decimal numbers. Fails with std::invalid_argument.
std::vector<period> parse_periods(std::string_view text);

}  // namespace tarv::sim
