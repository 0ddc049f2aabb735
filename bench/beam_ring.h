#pragma once
// The service bound of the benchmarks' large configurations: a ring of
// vertices about 12 degrees of longitude and 8 of latitude around 0 E 50 N,
// so that it covers the demo's waters (the Western Approaches, the Channel,
// the southern North Sea), its radius wobbling as a beam's contour does and
// each vertex a little off it (unless smooth). Rings differ with the random
// generator's state.

#include <cmath>
#include <cstdint>
#include <random>

#include "common/geo/geo_point.h"

namespace tarv::bench {

inline kvnd::geo::vertex_list beam_ring(int vertices, std::mt19937& random, bool smooth = false) {
  constexpr double pi = 3.141592653589793;
  constexpr std::int32_t deg = 1000000;
  std::uniform_real_distribution<double> jag(-0.005, 0.005), phase(0, 2 * pi);
  const double wobble = phase(random);
  kvnd::geo::vertex_list ring;
  for (int i = 0; i < vertices; ++i) {
    const double angle = 2 * pi * i / vertices;
    const double r = 1 + 0.06 * std::sin(5 * angle + wobble) + (smooth ? 0 : jag(random));
    ring.push_back({static_cast<std::int32_t>(12 * deg * r * std::cos(angle)),
                    static_cast<std::int32_t>(50 * deg + 8 * deg * r * std::sin(angle))});
  }
  return ring;
}

}  // namespace tarv::bench
