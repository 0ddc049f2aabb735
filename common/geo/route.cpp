#include "common/geo/route.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/geo/great_circle.h"

namespace kvnd::geo {

namespace {

constexpr double metres_per_second_per_knot = 1852.0 / 3600.0;

double parse_degrees(std::string_view text, double limit) {
  const std::string s(text);
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(s, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  while (used < s.size() && (s[used] == ' ' || s[used] == '\t')) ++used;
  if (used == 0 || used != s.size() || std::fabs(value) > limit) {
    throw std::invalid_argument("bad coordinate '" + s + "'");
  }
  return value;
}

}  // namespace

route route::sail(const std::vector<fix>& waypoints, double knots, bool loop, double heading) {
  if (waypoints.empty()) throw std::invalid_argument("a route needs a waypoint");
  route r;
  if (waypoints.size() == 1 || knots <= 0) {
    fix still = waypoints.front();
    still.heading = heading;
    r.fixes_.push_back({0, still});
    r.recorded_heading_ = true;
    return r;
  }
  std::vector<fix> legs = waypoints;
  if (loop) legs.push_back(waypoints.front());
  const double speed = knots * metres_per_second_per_knot;
  double seconds = 0;
  r.fixes_.push_back({0, legs.front()});
  for (std::size_t i = 1; i < legs.size(); ++i) {
    seconds += distance_m(legs[i - 1], legs[i]) / speed;
    r.fixes_.push_back({seconds, legs[i]});
  }
  r.loop_ = loop && seconds > 0;
  return r;
}

route route::replay(std::vector<timed_fix> track) {
  if (track.empty()) throw std::invalid_argument("a track needs a fix");
  route r;
  r.fixes_ = std::move(track);
  r.recorded_heading_ = true;
  return r;
}

double route::duration() const { return fixes_.back().seconds; }

fix route::at(double seconds) const {
  if (fixes_.size() == 1) return fixes_.front().where;
  if (loop_) seconds = std::fmod(std::max(seconds, 0.0), duration());
  const auto next = std::upper_bound(fixes_.begin(), fixes_.end(), seconds,
                                     [](double t, const timed_fix& f) { return t < f.seconds; });
  if (next == fixes_.begin()) {
    fix first = fixes_.front().where;
    if (!recorded_heading_) first.heading = bearing(first, fixes_[1].where);
    return first;
  }
  if (next == fixes_.end()) {
    fix last = fixes_.back().where;
    if (!recorded_heading_) last.heading = bearing(fixes_[fixes_.size() - 2].where, last);
    return last;
  }
  const timed_fix& from = *(next - 1);
  const double fraction = (seconds - from.seconds) / (next->seconds - from.seconds);
  fix here = between(from.where, next->where, fraction);
  here.heading = recorded_heading_ ? from.where.heading : bearing(here, next->where);
  return here;
}

std::vector<fix> parse_waypoints(std::string_view text) {
  std::vector<fix> waypoints;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view part = text.substr(0, end);
    const std::size_t comma = part.find(',');
    if (comma == std::string_view::npos) throw std::invalid_argument("bad waypoint '" + std::string(part) + "'");
    fix f;
    f.latitude = parse_degrees(part.substr(0, comma), 90);
    f.longitude = parse_degrees(part.substr(comma + 1), 180);
    waypoints.push_back(f);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  if (waypoints.empty()) throw std::invalid_argument("no waypoints");
  return waypoints;
}

std::vector<timed_fix> read_track_file(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open track file " + path);
  std::vector<timed_fix> track;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    timed_fix f;
    if (!(fields >> f.seconds >> f.where.latitude >> f.where.longitude >> f.where.heading) ||
        (!track.empty() && f.seconds <= track.back().seconds) || std::fabs(f.where.latitude) > 90 ||
        std::fabs(f.where.longitude) > 180) {
      throw std::runtime_error("bad fix at line " + std::to_string(number) + " in file " + path);
    }
    track.push_back(f);
  }
  if (track.empty()) throw std::runtime_error("no fix in file " + path);
  return track;
}

}  // namespace kvnd::geo
