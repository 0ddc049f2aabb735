#pragma once
// A vessel's way over the sea: where it is and where it heads at any time
// since it set out, sailed on great circles. Either waypoints sailed at a
// constant speed, or a recorded track of timed fixes. The simulators move
// their vessel along one; the configuration's checks sail the operator's.

#include <string>
#include <string_view>
#include <vector>

namespace kvnd::geo {

// Degrees: latitude north positive, longitude east positive, heading true
// 0 to 360.
struct fix {
  double latitude = 0;
  double longitude = 0;
  double heading = 0;
};

struct timed_fix {
  double seconds = 0;
  fix where;
};

class route {
 public:
  // Sails the waypoints in order at knots. With loop the vessel returns to
  // the first waypoint and goes round again; otherwise it stays at the last.
  // A single waypoint (or zero speed) keeps the vessel there with heading.
  static route sail(const std::vector<fix>& waypoints, double knots, bool loop, double heading = 0);
  // A recorded track: positions between fixes are interpolated, the heading
  // is the recorded one; before the first fix and after the last the vessel
  // stays at that fix.
  static route replay(std::vector<timed_fix> track);

  fix at(double seconds) const;
  // The time of the last fix (the length of one round when looping).
  double duration() const;

 private:
  std::vector<timed_fix> fixes_;
  bool loop_ = false;
  bool recorded_heading_ = false;
};

// "lat,lon;lat,lon;...": degrees, blanks allowed. Fails with
// std::invalid_argument naming the bad part.
std::vector<fix> parse_waypoints(std::string_view text);

// A track file: one fix a line, "SECONDS LATITUDE LONGITUDE HEADING"; blank
// lines and lines starting with "#" are skipped; seconds must increase.
// Fails with std::runtime_error naming the file and line.
std::vector<timed_fix> read_track_file(const std::string& path);

}  // namespace kvnd::geo
