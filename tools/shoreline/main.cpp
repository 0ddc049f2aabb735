// tarv-shoreline-build: builds the shoreline database (index and data
// files) from multi-segment ASCII coastline data.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "shoreline_writer.h"
#include "version/program_version.h"

namespace {

const char usage[] =
    "usage: tarv-shoreline-build [--columns N] [--rows N] --index FILE --data FILE [INPUT]\n"
    "\n"
    "Reads coastline segments from INPUT (default: standard input): a line\n"
    "beginning with '>' starts a segment, then one 'longitude latitude' line\n"
    "per vertex, in degrees. Writes the shoreline database: the tile index and\n"
    "the tile data. The grid is --columns by --rows tiles (default 360 x 180,\n"
    "one degree).\n"
    "\n"
    "--help prints this text, --version the program's version.\n";

// Wrong usage exits with 2, while a failure during the work makes main() return 1.
[[noreturn]] void fail_usage() {
  std::fputs(usage, stderr);
  std::exit(2);
}

// Rounds to the nearest millionth: 12.3456789 becomes 12345679, where a plain cast would give
// 12345678. The caller checks the range first, so the result fits 32 bits.
std::int32_t millionths(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1e6)); }

void read_segments(std::istream& in, tarv::shoreline::tile_grid& grid, std::size_t& segments) {
  kvnd::geo::vertex_list segment;
  std::string line;
  std::size_t number = 0;
  // Empty segments are neither added nor counted, so a '>' at the start of the input or two in a
  // row do no harm.
  auto flush = [&] {
    if (!segment.empty()) {
      grid.add_segment(segment);
      ++segments;
    }
    segment.clear();
  };
  while (std::getline(in, line)) {
    ++number;
    // The mark must be the first character; with a space before it the line is read as a vertex
    // and fails.
    if (!line.empty() && line[0] == '>') {
      flush();
      continue;
    }
    std::istringstream fields(line);
    double lon = 0;
    double lat = 0;
    if (!(fields >> lon >> lat)) {
      // Blank lines, including the lone carriage return of a CRLF file, are skipped without ending
      // the segment. Anything after the two numbers of a vertex line is ignored.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      throw std::runtime_error("line " + std::to_string(number) + ": expected 'longitude latitude'");
    }
    if (lon < -180 || lon > 180 || lat < -90 || lat > 90) {
      throw std::runtime_error("line " + std::to_string(number) + ": position out of range");
    }
    segment.push_back({millionths(lon), millionths(lat)});
  }
  // No '>' follows the last segment, so it would be lost without this call.
  flush();
}

}  // namespace

int main(int argc, char** argv) {
  int columns = 360;
  int rows = 180;
  std::string index_path, data_path, input_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances i past the value, so the loop does not take it for an option. The next argument is
    // used even if it begins with '-'.
    auto value = [&] {
      if (i + 1 >= argc) fail_usage();
      return std::string(argv[++i]);
    };
    if (arg == "--columns") {
      // Text that is not a number gives 0, which the tile_grid constructor rejects.
      columns = std::atoi(value().c_str());
    } else if (arg == "--rows") {
      rows = std::atoi(value().c_str());
    } else if (arg == "--index") {
      index_path = value();
    } else if (arg == "--data") {
      data_path = value();
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("tarv-shoreline-build %s\n", tarv::program_version);
      // Only one input is accepted; a second one falls through to the usage failure, as does a
      // lone "-".
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && input_path.empty()) {
      input_path = arg;
    } else {
      fail_usage();
    }
  }
  if (index_path.empty() || data_path.empty()) fail_usage();
  try {
    tarv::shoreline::tile_grid grid(columns, rows);
    std::size_t segments = 0;
    if (input_path.empty()) {
      read_segments(std::cin, grid, segments);
    } else {
      std::ifstream in(input_path);
      if (!in) throw std::runtime_error("cannot open " + input_path);
      read_segments(in, grid, segments);
    }
    // Reached only when the whole input was read, so a bad line leaves existing database files
    // untouched.
    tarv::shoreline::write_database(grid, index_path, data_path);
    // The grid's limit of 32767 each way keeps columns * rows within an int. The sizes are read
    // back from the written files.
    std::printf("%zu segments, %zu vertices in %zu of %d tiles (%d x %d); index %ju bytes, data %ju bytes\n",
                segments, grid.vertices(), grid.tiles().size(), columns * rows, columns, rows,
                static_cast<std::uintmax_t>(std::filesystem::file_size(index_path)),
                static_cast<std::uintmax_t>(std::filesystem::file_size(data_path)));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-shoreline-build: %s\n", failure.what());
    return 1;
  }
  return 0;
}
