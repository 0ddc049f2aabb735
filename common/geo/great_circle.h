#pragma once
// Navigation on a spherical Earth, in degrees and metres.

namespace kvnd::geo {

struct fix;

// Distance in metres.
double distance_m(const fix& from, const fix& to);
// Initial true bearing from `from` towards `to`, 0 to 360.
double bearing(const fix& from, const fix& to);
// The point a fraction 0..1 of the way along the great circle.
fix between(const fix& from, const fix& to, double fraction);

}  // namespace kvnd::geo
