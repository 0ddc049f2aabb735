// tarv-replay: a recorded track run against a configuration as the unit
// would run it. See usage_text.

#include <QtGui/QGuiApplication>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/geo/blockage_zones.h"
#include "common/geo/coastline.h"
#include "common/geo/coordinated_area_file.h"
#include "common/version/program_version.h"
#include "editor/document/tarv_document.h"
#include "editor/lint/configuration_lint.h"
#include "editor/transfer/configuration_transfer.h"
#include "tools/replay/map_image.h"
#include "tools/replay/replay_report.h"
#include "tools/replay/schedule.h"
#include "tools/replay/track_input.h"
#include "tools/replay/voyage_replay.h"

namespace {

// The defaults in brackets are plain text, not taken from the code: 1600x1000 and 12 knots repeat
// the initialisers in options, and the 10 minutes of --ahead repeat a number in run. A default
// changed there has to be changed here too, as does an option's name in parse.
const char usage_text[] =
    "usage: tarv-replay [OPTIONS] CONFIGURATION TRACK\n"
    "\n"
    "Runs a recorded track against a configuration as a unit would: through\n"
    "the handoff engine's own rules and the unit's geography (service bounds,\n"
    "coordinated areas, shoreline database). Prints the timeline of handoffs\n"
    "(with where the antenna looks for the new satellite), bound transitions\n"
    "and stretches with transmission inhibited; for a planned route also the\n"
    "schedule the unit's look-ahead foretells. The antenna is taken to follow\n"
    "the track and every handoff to succeed.\n"
    "\n"
    "CONFIGURATION  a configuration document, or a directory of the unit's\n"
    "               files (service-areas, service-bounds-N, modem-config-N,\n"
    "               coordinated-areas)\n"
    "TRACK          a tracking log saved by tarvcfg track (CSV), NMEA 0183\n"
    "               sentences (RMC, GGA), or a KML LineString\n"
    "\n"
    "options:\n"
    "  --kml FILE            the track coloured by beam, the handoffs and the\n"
    "                        stretches with transmission inhibited, as KML\n"
    "  --png FILE            the same drawn over the coastline\n"
    "  --png-size WxH        the picture's size (1600x1000)\n"
    "  --explain             each decision's rule, candidates and what it saw\n"
    "  --events              every event the unit would write\n"
    "  --speed KNOTS         the speed along a track without times (KML; 12)\n"
    "  --modem MODEL         MDX30, MDX50 or MDX80 (MDX50)\n"
    "  --acu-band BAND       the antenna's band: C, X, Ku or Ka (Ku)\n"
    "  --backup-beam         the antenna supports a backup beam\n"
    "  --shoreline KM        the shoreline distance, 0 for none (10)\n"
    "  --no-shoreline-inhibit  shoreline proximity does not stop transmission\n"
    "  --resume S            INHIBIT-RESUME-SECONDS: transmission resumes after\n"
    "                        this long out of a zone (30)\n"
    "  --resume-margin KM    SHORELINE-RESUME-MARGIN: and after shoreline\n"
    "                        proximity this far beyond the limit (1)\n"
    "  --tick MS             TICK-DELAY (1000)\n"
    "  --handoff-tick MS     HANDOFF-TICK-DELAY (15000)\n"
    "  --blockage-check S    BLOCKAGE-CHECK-TIMEOUT (60)\n"
    "  --blockage-list S     BLOCKAGE-LIST-TIMEOUT (600)\n"
    "  --min-elevation DEG   MIN-ELEVATION: no satellite lower than this (5)\n"
    "  --blockage-zones Z    BLOCKAGE-ZONES: sectors of azimuth relative to the\n"
    "                        heading that hide the sky (\"170-190;250-280@30\")\n"
    "  --lookahead MIN       LOOKAHEAD-MINUTES: how far the look-ahead sails (60)\n"
    "  --ahead MIN           beside the timeline, what the unit's look-ahead\n"
    "                        foretold this many minutes before each handoff,\n"
    "                        transition, mute and its end (a planned route:\n"
    "                        10; 0 for none)\n"
    "  --shoreline-db DIR    the shoreline database (shoreline.idx, shoreline.dat;\n"
    "                        tarv-unit's, /usr/share/tarv/shoreline)\n"
    "  --coastline FILE      the coastline drawn on the map (xz-compressed text;\n"
    "                        /usr/share/tarv/coastline-low.txt.xz)\n"
    "  --help                this text\n"
    "  --version             the program's version\n"
    "\n"
    "exit status: 0 done, 1 failure, 2 wrong command line\n";

// Marks a mistake on the command line, so that main can tell it from other failures and end with
// status 2 and a pointer to --help. That holds for what parse throws: thrown from run it would be
// caught as an ordinary failure and give status 1.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the shoreline database and the coastline are unless the command
// line says: beside the installed program (PREFIX/bin/tarv-replay finds
// PREFIX/share/tarv/...), and in the build tree for the program built there.
struct data_places {
  // Fixed when the program is built, and kept whenever default_places finds no installed tree
  // around the program.
  std::string shoreline_db = TARV_SHORELINE_DIR;
  std::string coastline = TARV_COASTLINE;
};

// Follows the link /proc/self/exe to the running program and climbs two levels:
// /opt/x/bin/tarv-replay gives /opt/x, to which the data directory and "tarv" are joined. Errors
// come back in failed, not as exceptions, so a program that cannot locate itself falls back on the
// build's places. An absolute TARV_INSTALL_DATADIR would replace the prefix, as joining paths
// does.
data_places default_places() {
  data_places places;
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return places;
  const std::filesystem::path data = program.parent_path().parent_path() / TARV_INSTALL_DATADIR / "tarv";
  // The coastline comes with the program in its package: its presence tells
  // an installed program from the build tree's.
  if (!std::filesystem::exists(data / "coastline-low.txt.xz", failed)) return places;
  // Both places change together on the coastline's presence alone. Whether the shoreline files are
  // there is left to run, which names the missing one.
  places.coastline = (data / "coastline-low.txt.xz").string();
  places.shoreline_db = (data / "shoreline").string();
  return places;
}

// What the command line asked for, filled by parse and read by run. An empty kml or png means that
// this output is not written. unit goes whole to the replay, so settings not named on the command
// line keep the defaults of replay::unit_settings.
struct options {
  std::string configuration;
  std::string track;
  std::string kml;
  std::string png;
  int png_width = 1600, png_height = 1000;
  bool explain = false;
  bool events = false;
  double knots = 12;
  std::optional<double> ahead_minutes;  // unless given: 10 for a planned route, none for a record
  replay::unit_settings unit;
  std::string shoreline_db;
  std::string coastline;
};

// Reads a number that must fill the whole text and lie within the limits, both included. strtod
// stops at the first character it cannot use, so "12kn" leaves end at the k and is refused. Empty
// text needs its own test, because there end already points at the terminator; isfinite refuses
// "nan" and "inf".
double real_of(const std::string& option, const std::string& text, double least, double most) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < least || value > most) {
    throw usage_error(option + ": not a number from " + std::to_string(least) + " to " + std::to_string(most) + ": '" +
                      text + "'");
  }
  return value;
}

// Goes through real_of, so the text may have any form of a whole value: "1e3" gives 1000 and "2.0"
// gives 2, while "2.5" is refused. The limits pass through double, which is exact for whole
// numbers up to 2^53, far above those used in parse.
std::int64_t whole_of(const std::string& option, const std::string& text, std::int64_t least, std::int64_t most) {
  const double value = real_of(option, text, static_cast<double>(least), static_cast<double>(most));
  if (value != std::floor(value)) throw usage_error(option + ": not a whole number: '" + text + "'");
  return static_cast<std::int64_t>(value);
}

// Turns the arguments into options in one pass. The default places are set first so that
// --shoreline-db and --coastline can replace them, and an option given twice keeps its last value.
// Options and the two file names may come in any order, as the names are gathered in words and
// counted at the end.
options parse(int argc, char** argv) {
  options o;
  const data_places places = default_places();
  o.shoreline_db = places.shoreline_db;
  o.coastline = places.coastline;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Takes the argument after the option and moves i past it, so the loop does not read it again
    // as a word of its own. Each call consumes one argument, so a branch must call it just once.
    // The argument is taken whatever it looks like, even when it starts with "--".
    auto value = [&]() -> std::string {
      if (i + 1 == argc) throw usage_error(word + " wants a value");
      return argv[++i];
    };
    if (word == "--help" || word == "-h") {
      std::fputs(usage_text, stdout);
      // Leaves at once, so that --help works without CONFIGURATION and TRACK. A mistake in an
      // earlier argument is still reported first.
      std::exit(0);
    } else if (word == "--version") {
      std::printf("tarv-replay %s\n", tarv::program_version);
      std::exit(0);
    } else if (word == "--kml") {
      o.kml = value();
    } else if (word == "--png") {
      o.png = value();
    } else if (word == "--png-size") {
      const std::string size = value();
      // Splits at the first x: "1600x1000" has it at 4, giving "1600" and "1000". In "800x600x2"
      // the second part is "600x2", which whole_of refuses.
      const auto x = size.find('x');
      if (x == std::string::npos) throw usage_error("--png-size wants WIDTHxHEIGHT");
      // The upper limit also bounds the picture's memory: at four bytes a pixel, 8000 by 8000
      // takes 256 million bytes.
      o.png_width = static_cast<int>(whole_of("--png-size", size.substr(0, x), 200, 8000));
      o.png_height = static_cast<int>(whole_of("--png-size", size.substr(x + 1), 200, 8000));
    } else if (word == "--explain") {
      o.explain = true;
    } else if (word == "--events") {
      o.events = true;
    } else if (word == "--speed") {
      o.knots = real_of(word, value(), 0.1, 1e6);
    } else if (word == "--modem") {
      const int model = editor::lint::modem_model_of(value());
      if (model < 0) throw usage_error("--modem wants MDX30, MDX50 or MDX80");
      // Indexed by the number modem_model_of returns, so the order here has to match that
      // function's numbering.
      static const kvnd::modem_model models[] = {kvnd::modem_model::mdx30, kvnd::modem_model::mdx50,
                                                 kvnd::modem_model::mdx80};
      o.unit.modem = models[model];
    } else if (word == "--acu-band") {
      const int band = editor::lint::band_of(value());
      // The test comes before the cast: a negative answer turned into an unsigned number would
      // pass for a very large band.
      if (band < 0) throw usage_error("--acu-band wants C, X, Ku or Ka");
      o.unit.antenna_band = static_cast<std::uint32_t>(band);
    } else if (word == "--backup-beam") {
      o.unit.backup_beam = true;
    } else if (word == "--shoreline") {
      o.unit.shoreline_km = real_of(word, value(), 0, 20000);
    } else if (word == "--no-shoreline-inhibit") {
      o.unit.shoreline_inhibit = false;
    } else if (word == "--resume") {
      o.unit.resume_s = whole_of(word, value(), 0, 86400);
    } else if (word == "--resume-margin") {
      o.unit.resume_margin_km = real_of(word, value(), 0, 20000);
    } else if (word == "--tick") {
      o.unit.tick_ms = whole_of(word, value(), 10, 3600000);
    } else if (word == "--handoff-tick") {
      o.unit.handoff_tick_ms = whole_of(word, value(), 10, 3600000);
    } else if (word == "--blockage-check") {
      o.unit.blockage_check_s = whole_of(word, value(), 0, 86400);
    } else if (word == "--blockage-list") {
      o.unit.blockage_list_s = whole_of(word, value(), 0, 86400);
    } else if (word == "--min-elevation") {
      o.unit.min_elevation = real_of(word, value(), 0, 89.99);
    } else if (word == "--blockage-zones") {
      try {
        // A missing value throws usage_error, which is no invalid_argument, so it passes this
        // handler and keeps its own message.
        o.unit.zones = kvnd::geo::parse_blockage_zones(value());
      } catch (const std::invalid_argument& failure) {
        throw usage_error(std::string("--blockage-zones: ") + failure.what());
      }
    } else if (word == "--lookahead") {
      o.unit.lookahead_minutes = whole_of(word, value(), 0, 1440);
    } else if (word == "--ahead") {
      // Stored even when 0, which differs from leaving the option out: run puts its own default in
      // place of an absent value only.
      o.ahead_minutes = real_of(word, value(), 0, 1440);
    } else if (word == "--shoreline-db") {
      o.shoreline_db = value();
    } else if (word == "--coastline") {
      o.coastline = value();
    } else if (word.starts_with("--")) {
      // Refused rather than taken for a file name, so a misspelt option is not silently counted as
      // CONFIGURATION or TRACK. A file whose name does start this way can be given as ./--name.
      throw usage_error("unknown option " + word);
    } else {
      words.push_back(word);
    }
  }
  if (words.size() != 2) throw usage_error("wants CONFIGURATION and TRACK");
  o.configuration = words[0];
  o.track = words[1];
  return o;
}

// The configuration as a directory of the unit's files: the one given, or
// one written from a document as an upload would make them.
class configuration_files {
 public:
  // A directory is used where it stands; a document is opened, turned into file contents and
  // written to a new temporary directory that this object owns. Either way dir_ ends with a slash,
  // since users of dir() append bare file names to it.
  explicit configuration_files(const std::string& given) {
    if (std::filesystem::is_directory(given)) {
      dir_ = given + (given.ends_with("/") ? "" : "/");
      return;
    }
    if (!std::filesystem::exists(given)) throw std::runtime_error(given + ": no such configuration");
    editor::tarv_document document;
    std::vector<std::pair<std::string, editor::bytes>> files;
    try {
      document.open_file(given, [] { return true; });
      files = editor::configuration_file_contents(document);
    } catch (const std::exception& failure) {
      // The given path is put in front, so that the message main prints says which document
      // failed.
      throw std::runtime_error(given + ": " + failure.what());
    }
    document.close();
    // In TMPDIR when it is set, so that callers choose where it goes.
    std::string name = (std::filesystem::temp_directory_path() / "tarv-replay-XXXXXX").string();
    // mkdtemp replaces the X's inside name itself, so name holds the real directory only after
    // this call.
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    scratch_ = name;
    dir_ = scratch_ + "/";
    for (const auto& [file, content] : files) {
      std::ofstream out(dir_ + file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
      // A stream that failed to open stays failed through the write, so this one test catches
      // both.
      if (!out) throw std::runtime_error(dir_ + file + ": cannot be written");
    }
  }
  // A copy would share scratch_, and the first of the two to be destroyed would delete the
  // directory under the other.
  configuration_files(const configuration_files&) = delete;
  configuration_files& operator=(const configuration_files&) = delete;
  // Removes only a directory made here: scratch_ stays empty when the user gave a directory, so
  // that one is left alone. A failed removal is ignored, as a destructor must not throw.
  ~configuration_files() {
    if (!scratch_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_, ignored);
    }
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  // Empty unless the constructor made a temporary directory; the destructor decides by this.
  std::string scratch_;
};

// Reads the areas for the map. A file that is absent or cannot be decoded gives an empty list, so
// the picture is then drawn without coordinated areas.
std::vector<kvnd::geo::coordinated_area_record> coordinated_areas(const std::string& dir) {
  std::ifstream in(dir + "coordinated-areas", std::ios::binary);
  if (!in) return {};
  // The braces matter: with parentheses this could be parsed as the declaration of a function.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    return kvnd::geo::read_coordinated_area_file(bytes).areas;
  } catch (const std::exception&) {
    return {};  // the unit too runs without them
  }
}

// Qt's drawing wants a runtime directory of the user's own (XDG_RUNTIME_DIR,
// mode 0700) and warns on standard error when it has none, as under sudo or
// in a service. Without a usable one the map is drawn with a private one,
// removed afterwards.
class runtime_directory {
 public:
  runtime_directory() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    struct stat s {};
    // The order of the tests counts: the pointer is checked before it is read, and s is looked at
    // only after stat has filled it. The mode must be exactly 0700, so a directory with 0755 leads
    // to a private one.
    if (given != nullptr && *given == '/' && ::stat(given, &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::geteuid() &&
        (s.st_mode & 0777) == 0700) {
      return;
    }
    std::string name = (std::filesystem::temp_directory_path() / "tarv-replay-runtime-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    private_ = name;
    ::setenv("XDG_RUNTIME_DIR", private_.c_str(), 1);
  }
  runtime_directory(const runtime_directory&) = delete;
  runtime_directory& operator=(const runtime_directory&) = delete;
  // Deletes the directory but leaves the variable pointing at it, so the object has to outlive
  // whatever uses XDG_RUNTIME_DIR.
  ~runtime_directory() {
    if (private_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(private_, ignored);
  }

 private:
  std::string private_;
};

// Checks the database, prepares the configuration, reads the track and runs the replay, then
// prints the summary and timeline and writes the extra outputs asked for. Failures are thrown to
// main. The timeline goes out before the schedule, KML and map, so it has already been printed if
// one of those fails.
int run(const options& o, int argc, char** argv) {
  // The unit runs on without its shoreline database; a replay without it
  // would quietly leave out every shoreline inhibit: say what is missing and
  // how to give it.
  for (const char* file : {"shoreline.idx", "shoreline.dat"}) {
    // Tested before the configuration is opened or the track is read, so a missing database is
    // reported first. A shoreline distance of 0 lifts the demand.
    const std::string path = o.shoreline_db + "/" + file;
    if (o.unit.shoreline_km != 0 && !std::filesystem::is_regular_file(path)) {
      throw std::runtime_error("no shoreline database: " + path +
                               " is missing (tarv-unit installs the world database; tarv-shoreline-build"
                               " makes one): give it with --shoreline-db DIR, or --shoreline 0 to replay"
                               " without");
    }
  }
  // Must live to the end of the function: its directory may be a temporary one, and it is read
  // again for the coordinated areas when the map is drawn.
  const configuration_files config(o.configuration);
  const replay::track voyage = replay::read_track(o.track, o.knots);
  replay::voyage_replay unit(config.dir(), o.shoreline_db, o.unit);
  const replay::replay_result result = unit.run(voyage);

  // front and back need at least one position in the track. The start is also handed to time_text
  // and write_schedule as their reference.
  const double start = voyage.fixes.front().seconds;
  const std::string period = replay::time_text(start, voyage.dated, start) + " to " +
                             replay::time_text(voyage.fixes.back().seconds, voyage.dated, start);
  std::cout << o.track << ": " << voyage.form << ", " << voyage.fixes.size() << " positions";
  if (voyage.skipped != 0) std::cout << " (" << voyage.skipped << " left out)";
  std::cout << ", " << period << "\n" << o.configuration << ": " << unit.areas().size() << " service areas\n";
  replay::write_timeline(std::cout, result, {voyage.dated, o.explain, o.events});
  // A value from --ahead wins, even 0; otherwise a planned route gets 10 minutes and a recorded
  // track none.
  const double ahead_minutes = o.ahead_minutes.value_or(voyage.planned ? 10 : 0);
  if (ahead_minutes > 0) {
    // The voyage again, the look-ahead asked the lead before each change.
    const double lead = ahead_minutes * 60;
    // The moments to ask at come from the first run's changes, which is why two runs are needed.
    // With 10 minutes the lead is 600 seconds. The second run supplies just its forecasts,
    // compared with what happened in the first; the KML and the map still use the first result.
    const replay::replay_result asked = unit.run(voyage, replay::asking_times(result.happened, lead));
    std::cout << '\n';
    replay::write_schedule(std::cout, replay::compare(result.happened, asked.forecasts, lead), unit.areas(), lead,
                           voyage.dated, start);
  }

  const std::string title = std::filesystem::path(o.track).filename().string() + " against " +
                            std::filesystem::path(o.configuration).filename().string();
  if (!o.kml.empty()) replay::write_replay_kml(o.kml, title, result, unit, voyage.dated);
  if (!o.png.empty()) {
    // Offscreen: no display is needed, and none is touched.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Declared before the application, so the variable is set when Qt starts and the directory is
    // removed only after the application is gone.
    const runtime_directory runtime;
    // Qt keeps a reference to argc, which is safe to give here because run's own parameter
    // outlives the application. It must exist before draw_map, which draws text with fonts.
    QGuiApplication app(argc, argv);
    replay::draw_map(o.png, {title, period, o.png_width, o.png_height}, result, unit,
                     kvnd::geo::read_coastline(o.coastline), coordinated_areas(config.dir()));
  }
  return 0;
}

}  // namespace

// Parsing and running have separate handlers because they end differently: status 2 for a wrong
// command line, 1 for a failure while running.
int main(int argc, char** argv) {
  // The tracking log's times are in the locale's forms, as tarvcfg wrote them.
  std::setlocale(LC_TIME, "");
  options o;
  try {
    o = parse(argc, argv);
  } catch (const usage_error& failure) {
    std::cerr << "tarv-replay: " << failure.what() << "\ntarv-replay --help shows how to use it\n";
    return 2;
  }
  try {
    return run(o, argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "tarv-replay: " << failure.what() << '\n';
    return 1;
  }
}
