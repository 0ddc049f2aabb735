#include "tools/sim/acu/state_schedule.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tarv::sim {

namespace {

antenna_state state_named(std::string_view name) {
  if (name == "searching") return antenna_state::searching;
  if (name == "blockage") return antenna_state::blockage;
  if (name == "failure") return antenna_state::failure;
  throw std::invalid_argument("unknown state '" + std::string(name) + "'");
}

double seconds_in(std::string_view text) {
  const std::string s(text);
  std::size_t used = 0;
  // The -1 rejects empty text, where stod throws and used, still 0, equals the size. For "5s" used
  // is 1 of 2, which fails as well.
  double value = -1;
  try {
    value = std::stod(s, &used);
  } catch (const std::exception&) {
  }
  if (used != s.size() || value < 0) throw std::invalid_argument("bad seconds '" + s + "'");
  return value;
}

period parse_period(std::string_view text) {
  const std::size_t at = text.find('@');
  // For blockage@60+30 the marks are at 8 and 11, giving start 60 and length 30.
  const std::size_t plus = text.find('+', at);
  if (at == std::string_view::npos || plus == std::string_view::npos) {
    throw std::invalid_argument("bad period '" + std::string(text) + "', expected STATE@START+LENGTH");
  }
  return {state_named(text.substr(0, at)), seconds_in(text.substr(at + 1, plus - at - 1)),
          seconds_in(text.substr(plus + 1))};
}

}  // namespace

antenna_state state_schedule::at(double seconds) const {
  // With a cycle of 100, second 250 counts as 50. A period that runs past the cycle's end is cut
  // there.
  if (cycle_ > 0) seconds = std::fmod(seconds, cycle_);
  for (const period& p : periods_) {
    // The end is excluded, so a period from 60 to 90 hands over cleanly to one starting at 90.
    if (seconds >= p.start && seconds < p.start + p.length) return p.state;
  }
  return antenna_state::tracking;
}

std::vector<period> parse_periods(std::string_view text) {
  std::vector<period> periods;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    periods.push_back(parse_period(text.substr(0, comma)));
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return periods;
}

}  // namespace tarv::sim
