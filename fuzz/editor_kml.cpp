// A KML file the operator imports as a polygon: its first polygon's points,
// with every further polygon still checked and reported.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/exchange/kml.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("polygon.kml");
  std::vector<editor::polygon_point> points;
  try {
    editor::import_kml(file.hold({data, size}), points, [](const std::string&) {});
  } catch (const std::runtime_error&) {
  }
  return 0;
}
