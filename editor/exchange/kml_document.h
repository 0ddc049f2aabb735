#pragma once
// KML documents made for map programs from what the unit saw or would see:
// folders of placemarks, each a line or a point with an optional time span
// and a few named values. Used by the compliance export and by voyage
// replay.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/exchange/kml.h"

namespace editor::kml {

struct line_style {
  std::string id;
  std::string color;  // aabbggrr, as KML has it
  double width = 2;
};

struct placemark {
  std::string name;
  std::string description;
  std::string style;                   // a line_style id; none when empty
  std::vector<polygon_point> line;     // a LineString when it has two points or more
  std::optional<polygon_point> point;  // a Point otherwise
  std::optional<std::uint32_t> begin;  // a TimeSpan (seconds since 1970, UTC)
  std::optional<std::uint32_t> end;
  std::vector<std::pair<std::string, std::string>> data;  // ExtendedData
};

struct folder {
  std::string name;
  std::vector<placemark> placemarks;
};

struct document {
  std::string name;
  std::vector<line_style> styles;
  std::vector<folder> folders;
};

// Writes the document; fails with "Error occured while creating file" when
// the file cannot be written. A placemark with neither a line nor a point
// is a fault of the caller.
void write(const document& doc, const std::string& path);

// "2024-05-01T12:00:00Z"
std::string utc_time(std::uint32_t seconds);

}  // namespace editor::kml
