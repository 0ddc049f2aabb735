#include "tools/sim/acu/orbit/orbit_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarv::sim {

namespace {

// answer and read both compare with this path, since its reply ends with another byte than the
// rest.
const std::string inertial_path = "od/imus(st,ti)";

// The NUL is added as a one-character string because a literal converted to std::string would stop
// before it.
std::string accepted(const std::string& value) { return "$Y " + value + std::string(1, '\0'); }
std::string refused(const std::string& reason) { return "$N " + reason + std::string(1, '\0'); }

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The whole text must be a number: "12a" and an empty text give false.
bool parse_number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// The key faults are matched against: "OP/PATH".
std::string key_of(char op, const std::string& path) { return std::string(1, op) + "/" + path; }

// rfind with position 0 can match only at the start, which makes it a prefix test.
bool starts_with_any(const std::vector<std::string>& prefixes, const std::string& key) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return key.rfind(p, 0) == 0; });
}

// Holds one connection's unfinished line between calls: "$0Ar/od/m" waits until "ode$" and the LF
// arrive. Each connection needs its own, or halves from two clients would mix. One call may
// complete several lines or none.
class orbit_session final : public session {
 public:
  explicit orbit_session(orbit_controller& controller) : controller_(controller) {}

  std::vector<exchange> receive(std::string_view bytes) override {
    std::vector<exchange> done;
    for (char c : bytes) {
      if (c != '\n') {
        pending_ += c;
        continue;
      }
      done.push_back(controller_.answer(pending_));
      pending_.clear();
    }
    return done;
  }

 private:
  orbit_controller& controller_;
  std::string pending_;
};

}  // namespace

orbit_controller::orbit_controller(orbit_settings settings, route vessel, state_schedule schedule,
                                   std::function<double()> clock)
    : settings_(std::move(settings)),
      vessel_(std::move(vessel)),
      schedule_(std::move(schedule)),
      clock_(std::move(clock)) {}

std::unique_ptr<session> orbit_controller::open_session() { return std::make_unique<orbit_session>(*this); }

// The order decides which fault wins: a bad frame, then silent, refuse and garble. Each returns
// before reply_to, so a faulted write leaves the settings unchanged.
exchange orbit_controller::answer(const std::string& line) {
  exchange e{line + "\n", {}, false};
  // "$0", channel, op, "/", path, "$"
  if (line.size() < 6 || line.compare(0, 2, "$0") != 0 || (line[3] != 'r' && line[3] != 'w') || line[4] != '/' ||
      line.back() != '$') {
    e.reply = refused("bad frame");
    return e;
  }
  const char op = line[3];
  // Removes the five leading characters and the final '$': "$0Ar/od/mode$" has 13, which leaves
  // the 7 of "od/mode". The length check above keeps the subtraction from going below zero.
  const std::string path = line.substr(5, line.size() - 6);
  const std::string key = key_of(op, path);
  if (starts_with_any(settings_.silent, key)) {
    e.silent = true;
    return e;
  }
  // The map is sorted, so if "w/od" and "w/od/mode" both match, the shorter comes first and gives
  // the reason.
  for (const auto& [prefix, reason] : settings_.refuse) {
    if (key.rfind(prefix, 0) == 0) {
      e.reply = refused(reason);
      return e;
    }
  }
  if (starts_with_any(settings_.garble, key)) {
    // Only the value is spoilt; the ending byte stays the one this path normally has, so a reader
    // still finds the end of the reply.
    e.reply = path == inertial_path ? "$Y ??\xFF" : accepted("??");
    return e;
  }
  e.reply = reply_to(op, path);
  return e;
}

std::string orbit_controller::reply_to(char op, const std::string& path) {
  return op == 'r' ? read(path) : write(path);
}

double orbit_controller::inertial_remaining() const {
  // Rounded up to whole seconds, so 0.3 s left still counts as 1 and the unit is ready only when
  // the time has fully passed.
  return std::max(0.0, std::ceil(settings_.inertial_time - clock_()));
}

// Initialisation hides an acquisition, and an acquisition hides the schedule. A failure period
// falls to the default and still reads as the tracking mode; it shows in the position and compass
// reads instead.
std::string orbit_controller::mode() const {
  if (inertial_remaining() > 0) return "init";
  if (clock_() < acquiring_until_) return "acqs";
  switch (schedule_.at(clock_())) {
    case antenna_state::searching:
      return "acqs";
    case antenna_state::blockage:
      return "blockd";
    default:
      return settings_.tracking_mode;
  }
}

std::string orbit_controller::read(const std::string& path) {
  const bool failing = schedule_.at(clock_()) == antenna_state::failure;
  if (path == inertial_path) {
    const double remaining = inertial_remaining();
    return "$Y " + std::string(remaining > 0 ? "I" : "R") + "," + formatted("%.0f", remaining) + "\xFF";
  }
  if (path == "od/mode") return accepted(mode());
  if (path == "od/shipc(lat,lon)" || path == "od/shipm/comp") {
    if (failing) return refused("sensor failure");
    // Latitude and longitude come from one fix, so both belong to the same moment.
    const fix here = vessel_.at(clock_());
    if (path == "od/shipm/comp") return accepted(formatted("%.2f", here.heading));
    return accepted(formatted("%.6f", here.latitude) + "," + formatted("%.6f", here.longitude));
  }
  if (path == "os/satset/lon") return accepted(formatted("%.3f", satellite_longitude_));
  if (path == "os/polcmd") return accepted(polarization_);
  if (path == "ms/rcv/freq") return accepted(formatted("%.3f", frequency_mhz_));
  if (path == "ms/nbr/ifbw") return accepted(std::to_string(bandwidth_khz_));
  if (path == "ms/rcv/lnbv") return accepted(lnb_voltage_);
  return refused("unknown command");
}

// The value is what follows the last slash: "ms/rcv/freq/1200.5" sets "ms/rcv/freq" to 1200.5.
// Without a slash the target stays empty and ends as an unknown command. Values are checked before
// they are stored, so a refused write keeps the old setting.
std::string orbit_controller::write(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string target = path.substr(0, slash == std::string::npos ? 0 : slash);
  const std::string value = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  double number = 0;
  if (target == "ms/rcv/lnbv") {
    if (value.empty()) return refused("bad value");
    lnb_voltage_ = value;
  } else if (target == "ms/rcv/freq") {
    if (!parse_number(value, number) || number <= 0) return refused("bad value");
    frequency_mhz_ = number;
  } else if (target == "ms/nbr/ifbw") {
    if (!parse_number(value, number) || number < 0) return refused("bad value");
    bandwidth_khz_ = static_cast<int>(number);
  } else if (target == "os/satset/lon") {
    if (!parse_number(value, number) || std::fabs(number) > 180) return refused("bad value");
    satellite_longitude_ = number;
  } else if (target == "os/polcmd") {
    // The initial "none" can be read but not written, so it is gone after the first accepted
    // write.
    if (value != "hl" && value != "vl") return refused("bad value");
    polarization_ = value;
  } else if (target == "od/mode") {
    if (value != "acqs") return refused("bad value");
    // Only this write depends on the inertial unit; the other targets accept values while it
    // initialises.
    if (inertial_remaining() > 0) return refused("not ready");
    // Written at 200 s with an acquire time of 5, this makes the mode read "acqs" until 205 s;
    // another write starts the period again.
    acquiring_until_ = clock_() + settings_.acquire_time;
  } else {
    return refused("unknown command");
  }
  return accepted("");
}

}  // namespace tarv::sim
