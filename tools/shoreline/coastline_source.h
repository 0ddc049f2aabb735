#pragma once
// Where the builder's coastline comes from: multi-segment text (a line
// beginning with ">" opens a segment, then one "longitude latitude" line per
// vertex, in degrees), from a file, standard input, or GMT's `gmt coast`
// reading GSHHG at a chosen resolution.

#include <cstdio>
#include <functional>
#include <string>

#include "common/geo/geo_point.h"

namespace tarv::shoreline {

// Calls each with every segment of the text, in order. Fails with a runtime
// error naming the line of a vertex that does not read or lies outside
// -180..180, -90..90 degrees.
void read_segments(std::FILE* in, const std::function<void(kvnd::geo::vertex_list&&)>& each);

// GSHHG's resolution letters as gmt coast takes them: "full" -> 'f',
// "high" -> 'h', "intermediate" -> 'i', "low" -> 'l', "crude" -> 'c';
// std::invalid_argument for another name.
char gshhg_resolution(const std::string& name);

// Runs `gmt coast` for the whole world at a resolution (letter as above) and
// reads its shorelines (every level: coasts, lakes, islands in lakes) as
// read_segments does. Fails when gmt cannot be started or ends with a
// failure (its own message goes to standard error).
void read_gshhg(char resolution, const std::function<void(kvnd::geo::vertex_list&&)>& each);

}  // namespace tarv::shoreline
