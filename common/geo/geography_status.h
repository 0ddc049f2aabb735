#pragma once
// What the unit's geography holds about the transmit decision beyond the
// original status report: the shoreline database's segment record and the
// margin it adds to every shoreline limit, the rules that let transmission
// resume after a zone, and the zone that holds it off now. Read with
// read_geography_status, a code beyond the original catalogue (frame version 1); no request
// payload; the result is status 0 and the fields in order, integers
// big-endian, reals as their eight IEEE 754 bytes least significant first,
// texts length-prefixed.

#include <cstdint>
#include <string>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::geo {

struct geography_status {
  bool shoreline_loaded = false;
  double max_segment_km = 0;          // the database's longest segment; 0 without its record
  double segment_margin_km = 0;       // what the unit adds to every shoreline limit
  std::string source;                 // where the database's coastline came from, as its record says
  double shoreline_km = 0;            // the default shoreline limit (SHORELINE-INHIBIT)
  std::uint32_t resume_seconds = 0;   // INHIBIT-RESUME-SECONDS
  double resume_margin_km = 0;        // SHORELINE-RESUME-MARGIN
  std::uint8_t held_zone = 0;         // 0 none; the disposition that holds transmission off: 2 or 3
  std::uint32_t held_area = 0;        // the coordinated area that came with it
  std::uint8_t held_by = 0;           // 0 the zone itself; the trace's rule resume-wait (10) or resume-margin (11)
  std::uint32_t outside_seconds = 0;  // how long the vessel has been out of the zone

  friend bool operator==(const geography_status&, const geography_status&) = default;
};

void write_geography_status(io::packet::output_stream& out, const geography_status& status);
// io::underflow when the bytes end early.
geography_status read_geography_status(io::packet::input_stream& in);

}  // namespace kvnd::geo
