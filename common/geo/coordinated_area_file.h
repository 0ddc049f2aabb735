#pragma once
// The coordinated areas file: an optional header with a version byte, then a
// list of areas, each with its transmit rule and polygon. All integers are
// little-endian. Records hold the values as the file holds them.

#include <cstdint>
#include <span>
#include <vector>

#include "common/geo/geo_point.h"
#include "common/io/input_stream.h"

namespace kvnd::geo {

struct coordinated_area_record {
  std::uint32_t id = 0;
  std::uint8_t tx_enabled = 1;  // the stored byte; any value but 0 allows transmission
  std::uint16_t extra = 0;      // carried, never interpreted
  double shoreline_km = 0;      // only in files of a version other than 0
  vertex_list vertices;

  friend bool operator==(const coordinated_area_record&, const coordinated_area_record&) = default;
};

enum class area_header {
  none,    // no header: version 0
  cam,     // "CAM" then the version byte
  legacy,  // the bytes 00 6D 61 63 then the version byte
};

struct coordinated_area_file {
  area_header header = area_header::cam;
  std::uint8_t version = 1;
  std::vector<coordinated_area_record> areas;
};

// Reads the header, if any, and moves past it; without one the stream stays
// where it was and the version is 0.
coordinated_area_file read_coordinated_area_header(io::little_endian::input_stream& in);
// The count and the areas, laid out for the given version.
std::vector<coordinated_area_record> read_coordinated_areas(io::little_endian::input_stream& in, std::uint8_t version);
// Both; bytes after the last area are never reached. io::underflow when the
// data ends before what it announces.
coordinated_area_file read_coordinated_area_file(std::span<const std::uint8_t> data);

// A file with area_header::none is always laid out as version 0.
std::vector<std::uint8_t> write_coordinated_area_file(const coordinated_area_file& file);

}  // namespace kvnd::geo
