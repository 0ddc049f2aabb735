// tarv-shoreline-build: builds the shoreline database (index and data
// files) from coastline data: multi-segment text, or GSHHG read through
// GMT's `gmt coast`. Densified so that no segment is longer than a limit,
// with the segment record beside the data file.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/geo/shoreline_segment_record.h"
#include "common/io/replace_file.h"
#include "common/version/program_version.h"
#include "tools/shoreline/coastline_source.h"
#include "tools/shoreline/densify.h"
#include "tools/shoreline/shoreline_writer.h"

namespace {

const char usage[] =
    "usage: tarv-shoreline-build [--columns N] [--rows N] [--max-segment KM]\n"
    "                            [--gshhg RESOLUTION | INPUT] --index FILE --data FILE\n"
    "\n"
    "Reads coastline segments from INPUT (default: standard input): a line\n"
    "beginning with '>' starts a segment, then one 'longitude latitude' line\n"
    "per vertex, in degrees. With --gshhg it reads GSHHG's shorelines instead,\n"
    "through 'gmt coast' (package gmt; RESOLUTION full, high, intermediate,\n"
    "low or crude; full needs the package gmt-gshhg-full).\n"
    "\n"
    "--max-segment KM puts points on the great circle between vertices that\n"
    "lie farther apart, so that no segment is longer than KM; the longest\n"
    "segment is then written beside the data file (FILE.max-segment), and the\n"
    "unit adds half of it to its shoreline limits. 0 leaves the segments as\n"
    "they are and writes no record. Default 0.5 with --gshhg, else 0.\n"
    "\n"
    "Writes the shoreline database: the tile index and the tile data. The grid\n"
    "is --columns by --rows tiles (default 360 x 180, one degree).\n"
    "\n"
    "--help prints this text, --version the program's version.\n";

// Exit status 2 marks a bad command line; main returns 1 for a build that failed. The text goes to
// standard error here, while --help prints the same text to standard output and exits with 0.
[[noreturn]] void fail_usage() {
  std::fputs(usage, stderr);
  std::exit(2);
}

struct options {
  int columns = 360;
  int rows = 180;
  // Negative stands for "not given". parse refuses negative input, so the mark cannot be confused
  // with a value from the command line.
  double max_segment_km = -1;  // unless given: 0.5 for GSHHG, 0 for text
  std::string gshhg;
  std::string index_path, data_path, input_path;
};

options parse(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read the value
    // as an option. An option that comes last has no value and ends in the usage text.
    auto value = [&] {
      if (i + 1 >= argc) fail_usage();
      return std::string(argv[++i]);
    };
    if (arg == "--columns") {
      // Zero and negative counts pass here and are refused by tile_grid's constructor, so they end
      // with exit status 1 and a message instead of the usage text.
      o.columns = std::atoi(value().c_str());
    } else if (arg == "--rows") {
      o.rows = std::atoi(value().c_str());
    } else if (arg == "--max-segment") {
      const std::string text = value();
      char* end = nullptr;
      o.max_segment_km = std::strtod(text.c_str(), &end);
      // The first test catches text with no number, the second trailing characters as in "5km".
      // Writing !(x >= 0) instead of x < 0 also refuses NaN, which compares false with everything.
      if (end == text.c_str() || *end != '\0' || !(o.max_segment_km >= 0)) fail_usage();
    } else if (arg == "--gshhg") {
      o.gshhg = value();
    } else if (arg == "--index") {
      o.index_path = value();
    } else if (arg == "--data") {
      o.data_path = value();
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("tarv-shoreline-build %s\n", tarv::program_version);
      std::exit(0);
    } else if (!arg.empty() && arg[0] != '-' && o.input_path.empty()) {
      // Only one argument without a leading '-' is taken as INPUT; a second one falls through to
      // the usage text.
      o.input_path = arg;
    } else {
      fail_usage();
    }
  }
  // Checked after the loop because options may come in any order. Both output paths are required,
  // and --gshhg excludes INPUT since build reads one source only.
  if (o.index_path.empty() || o.data_path.empty() || (!o.gshhg.empty() && !o.input_path.empty())) fail_usage();
  if (o.max_segment_km < 0) o.max_segment_km = o.gshhg.empty() ? 0 : 0.5;
  return o;
}

// %g leaves out trailing zeros: 0.5 becomes "0.5", where std::to_string would give "0.500000".
std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Reads the source chosen by the options through add, which fills the grid one segment at a time,
// then writes the database, then writes or removes the segment record, and prints a summary last.
// Errors leave as exceptions for main to report.
int build(const options& o) {
  tarv::shoreline::tile_grid grid(o.columns, o.rows);
  std::size_t segments = 0;
  std::size_t read_vertices = 0;
  double longest_km = 0;
  // Vertices are counted before densifying and lengths measured after it, so read_vertices
  // describes the input while longest_km describes what goes into the grid.
  auto add = [&](kvnd::geo::vertex_list&& segment) {
    read_vertices += segment.size();
    if (o.max_segment_km > 0) segment = tarv::shoreline::densified(segment, o.max_segment_km);
    longest_km = std::max(longest_km, tarv::shoreline::longest_segment_km(segment));
    grid.add_segment(segment);
    ++segments;
  };
  std::string source;
  if (!o.gshhg.empty()) {
    // The name is checked before gmt is started, so a misspelt resolution fails at once.
    const char resolution = tarv::shoreline::gshhg_resolution(o.gshhg);
    tarv::shoreline::read_gshhg(resolution, add);
    source = std::string("gmt coast -D") + resolution + " (GSHHG, " + o.gshhg + " resolution)";
  } else if (o.input_path.empty()) {
    tarv::shoreline::read_segments(stdin, add);
    source = "standard input";
  } else {
    std::FILE* in = std::fopen(o.input_path.c_str(), "r");
    if (in == nullptr) throw std::runtime_error("cannot open " + o.input_path);
    // Not only the reader can throw here: add runs inside it, and both densified and the grid
    // throw. The file is closed on that way out too.
    try {
      tarv::shoreline::read_segments(in, add);
    } catch (...) {
      std::fclose(in);
      throw;
    }
    std::fclose(in);
    source = std::filesystem::path(o.input_path).filename().string();
  }
  // Must come before the record, which takes the size of the data file just written.
  tarv::shoreline::write_database(grid, o.index_path, o.data_path);

  const std::string record_path = kvnd::geo::segment_record_path(o.data_path);
  if (o.max_segment_km > 0) {
    kvnd::geo::shoreline_segment_record record;
    // The length measured, not the limit asked for. With a limit of 0.5 km and a single 1.2 km
    // segment, ceil(1.2 / 0.5) = 3 pieces of about 0.4 km result, and 0.4 is recorded.
    record.max_segment_km = longest_km;
    record.data_bytes = std::filesystem::file_size(o.data_path);
    record.source = source + ", densified to " + number_text(o.max_segment_km) + " km";
    io::replace_file(record_path, kvnd::geo::format_segment_record(record));
  } else {
    // A record left from an earlier build would speak for other data.
    std::filesystem::remove(record_path);
  }
  // The product columns * rows fits an int: the grid allows at most 32767 of each, and 32767 *
  // 32767 is 1073676289.
  std::printf(
      "%zu segments, %zu vertices (%zu read) in %zu of %d tiles (%d x %d); longest segment %.3f km; "
      "index %ju bytes, data %ju bytes\n",
      segments, grid.vertices(), read_vertices, grid.tiles().size(), o.columns * o.rows, o.columns, o.rows, longest_km,
      static_cast<std::uintmax_t>(std::filesystem::file_size(o.index_path)),
      static_cast<std::uintmax_t>(std::filesystem::file_size(o.data_path)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Stands outside the try block because parse reports a bad command line itself and exits.
  const options o = parse(argc, argv);
  try {
    return build(o);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-shoreline-build: %s\n", failure.what());
    return 1;
  }
}
