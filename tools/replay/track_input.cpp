/*
 * Reads a voyage's track from a tracking log, NMEA sentences or KML into one list of fixes, with
 * positions in millionths of a degree. The format is chosen by the content, not the file's name.
 * Each reader finds time its own way: the log has full dates, NMEA may have only the time of day,
 * and for KML it is worked out from distance and speed. Unusable input is either counted as
 * skipped or ends the read with a runtime error, depending on the reader. A track without a single
 * fix is refused.
 */
#include "tools/replay/track_input.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "common/geo/great_circle.h"
#include "common/geo/route.h"

namespace replay {

namespace {

using kvnd::acu::acu_state;

constexpr double seconds_per_day = 86400;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) fields.push_back(trimmed(field));
  // getline gives no field after a closing separator, so the empty one is added here: "a,b," has
  // three fields. Empty text has none.
  if (!text.empty() && text.back() == separator) fields.emplace_back();
  return fields;
}

// The whole text must be a finite number: "12.5x", "inf" and empty text all give nothing.
std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Rounds to the nearest millionth. The degrees must have been checked first; 180 becomes
// 180000000, well within 32 bits.
std::int32_t millionths(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1e6)); }

bool valid_position(double longitude, double latitude) {
  return longitude >= -180 && longitude <= 180 && latitude >= -90 && latitude <= 90;
}

[[noreturn]] void fail(const std::string& name, std::size_t line, const std::string& what) {
  throw std::runtime_error(name + ":" + std::to_string(line) + ": " + what);
}

// --- the tracking log as tarvcfg saves it -----------------------------------

// The fields of one CSV row, trimmed; a field in double quotes holds its
// commas and its doubled quotes stand for one (RFC 4180). False when a
// quoted field is still open at the end of the text (it goes on on the
// next line).
bool csv_fields(const std::string& text, std::vector<std::string>& fields) {
  // Starts afresh on each call, since the caller passes the whole row again, longer, when a quote
  // was left open.
  fields.clear();
  std::string field;
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // The row "a ""b"", c",d gives the two fields a "b", c and d. The quotes are gone before
    // trimming, so blanks at the ends of a quoted field are lost too.
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(trimmed(field));
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(trimmed(field));
  return !quoted;
}

// Tries the C locale's own date and time form first, then the fixed one. A form counts only if it
// uses up the whole text, and the time is taken as UTC.
std::optional<double> record_time(const std::string& text) {
  for (const char* form : {"%x %X", "%Y-%m-%d %H:%M:%S"}) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), form, &parts);
    if (end != nullptr && *end == '\0') return static_cast<double>(timegm(&parts));
  }
  return std::nullopt;
}

// An unlisted name gives no state at all, which is different from the unknown state. The fix is
// kept either way.
std::optional<acu_state> state_named(const std::string& name) {
  if (name == "ON-Tracking") return acu_state::tracking;
  if (name == "Off-Searching") return acu_state::searching;
  if (name == "Off-Antenna Blockage") return acu_state::blockage;
  if (name == "Off-ACU Failure") return acu_state::failure;
  if (name == "Off-Unspecified") return acu_state::unknown;
  return std::nullopt;
}

track read_tracking_log(std::istream& in, const std::string& name) {
  track t{"tracking log", true, {}, 0, false};
  std::string line;
  std::getline(in, line);  // the header
  std::vector<std::string> f;
  for (std::size_t at = 2; std::getline(in, line); ++at) {
    if (trimmed(line).empty()) continue;
    // A quoted field can spread a row over several lines; errors name the one where it began.
    const std::size_t first_line = at;
    std::string more;
    // Puts back the line break that getline took and parses the joined row again. If the input
    // ends with the quote still open, the fields found so far are used.
    while (!csv_fields(line, f) && std::getline(in, more)) {
      line += '\n' + more;
      ++at;
    }
    // Rows that could not be shown, and records without a position.
    if (f[0].starts_with("Error: ") || f.size() < 6 || f[1] == "N/A") {
      ++t.skipped;
      continue;
    }
    // Rows past the skip above are expected to be sound: a bad time or position now ends the whole
    // read instead of being counted.
    const auto when = record_time(f[0]);
    const auto longitude = number(f[1]);
    const auto latitude = number(f[2]);
    if (!when) fail(name, first_line, "unreadable time '" + f[0] + "'");
    if (!longitude || !latitude || !valid_position(*longitude, *latitude)) {
      fail(name, first_line, "unreadable position");
    }
    t.fixes.push_back({*when, millionths(*longitude), millionths(*latitude), state_named(f[5])});
  }
  // Oldest first, as the log keeps them; a clock set back on the unit
  // could leave a record out of order.
  std::stable_sort(t.fixes.begin(), t.fixes.end(),
                   [](const track_fix& a, const track_fix& b) { return a.seconds < b.seconds; });
  return t;
}

// --- NMEA 0183 ---------------------------------------------------------------

// "4930.5000" and "N" as degrees.
std::optional<double> nmea_angle(const std::string& value, const std::string& hemisphere, int degree_digits) {
  const auto raw = number(value);
  if (!raw || value.size() < static_cast<std::size_t>(degree_digits) ||
      (hemisphere != "N" && hemisphere != "S" && hemisphere != "E" && hemisphere != "W")) {
    return std::nullopt;
  }
  // Degrees and minutes are run together: 4930.5 splits into 49 and 30.5, which is 49.508333
  // degrees, negative for S or W. The digit count serves only as a least length.
  const double degrees = std::floor(*raw / 100);
  const double minutes = *raw - degrees * 100;
  if (minutes >= 60) return std::nullopt;
  const double angle = degrees + minutes / 60;
  return hemisphere == "S" || hemisphere == "W" ? -angle : angle;
}

std::optional<double> time_of_day(const std::string& text) {
  const auto raw = number(text);
  if (!raw || text.size() < 6) return std::nullopt;
  const double hours = std::floor(*raw / 10000), minutes = std::floor((*raw - hours * 10000) / 100);
  const double seconds = *raw - hours * 10000 - minutes * 100;
  if (hours > 23 || minutes > 59 || seconds >= 61) return std::nullopt;
  return hours * 3600 + minutes * 60 + seconds;
}

// Days since 1970 of "ddmmyy".
std::optional<double> day_of(const std::string& text) {
  // Checked before the conversions, because stoi throws on text that is not a number.
  if (text.size() != 6 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::tm parts{};
  parts.tm_mday = std::stoi(text.substr(0, 2));
  parts.tm_mon = std::stoi(text.substr(2, 2)) - 1;
  const int year = std::stoi(text.substr(4, 2));
  // Years 80 to 99 belong to the 1900s and 00 to 79 to the 2000s, so "010524" is 1 May 2024, day
  // 19844.
  parts.tm_year = (year < 80 ? 2000 + year : 1900 + year) - 1900;
  if (parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_mon < 0 || parts.tm_mon > 11) return std::nullopt;
  return static_cast<double>(timegm(&parts)) / seconds_per_day;
}

// The day is kept apart from the time of day, and is nothing when no date is known for the fix.
struct nmea_fix {
  double time_of_day;
  std::optional<double> day;
  double longitude, latitude;
};

// The fix of one sentence; nothing for other sentences and for fixes the
// receiver marks invalid.
std::optional<nmea_fix> nmea_sentence(const std::string& line, std::optional<double>& last_day, bool& bad) {
  // Both an unwanted sentence and a damaged one return nothing; this flag tells them apart, so
  // that only the damaged are counted.
  bad = false;
  // Whatever a logger wrote ahead of the dollar sign is ignored.
  const auto dollar = line.find('$');
  if (dollar == std::string::npos) return std::nullopt;
  const auto star = line.find('*', dollar);
  const std::string body = line.substr(dollar + 1, star == std::string::npos ? std::string::npos : star - dollar - 1);
  // A sentence without a checksum is accepted as it is. The two values are compared as numbers, so
  // "4a" matches "4A".
  if (star != std::string::npos) {
    const std::string given = trimmed(line.substr(star + 1));
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", nmea_checksum(body));
    if (given.size() < 2 ||
        std::strtoul(given.substr(0, 2).c_str(), nullptr, 16) != std::strtoul(expected, nullptr, 16)) {
      bad = true;
      return std::nullopt;
    }
  }
  const std::vector<std::string> f = split(body, ',');
  if (f.empty() || f[0].size() < 5) return std::nullopt;
  // The last three letters name the sentence, so GPRMC and GNRMC are treated alike. The length
  // check above keeps the subtraction from going below zero.
  const std::string type = f[0].substr(f[0].size() - 3);
  if (type == "RMC" && f.size() >= 10) {
    if (f[2] != "A") return std::nullopt;
    const auto day = day_of(f[9]);
    // Stored before the position is checked, so the date serves later GGA sentences even if this
    // fix turns out unreadable.
    if (day) last_day = day;
    const auto tod = time_of_day(f[1]);
    const auto lat = nmea_angle(f[3], f[4], 2), lon = nmea_angle(f[5], f[6], 3);
    if (!tod || !lat || !lon) {
      bad = true;
      return std::nullopt;
    }
    return nmea_fix{*tod, day, *lon, *lat};
  }
  if (type == "GGA" && f.size() >= 7) {
    if (f[6].empty() || f[6] == "0") return std::nullopt;
    const auto tod = time_of_day(f[1]);
    const auto lat = nmea_angle(f[2], f[3], 2), lon = nmea_angle(f[4], f[5], 3);
    if (!tod || !lat || !lon) {
      bad = true;
      return std::nullopt;
    }
    // GGA carries no date: the last RMC's, if the day has not turned since.
    return nmea_fix{*tod, last_day, *lon, *lat};
  }
  return std::nullopt;
}

// Works in two passes, since whether the track is dated is known only once every sentence has been
// read. One dated fix is enough, and fixes without a day are then skipped.
track read_nmea(std::istream& in) {
  std::vector<nmea_fix> fixes;
  std::optional<double> last_day;
  std::size_t skipped = 0;
  std::string line;
  while (std::getline(in, line)) {
    bool bad = false;
    if (const auto fix = nmea_sentence(line, last_day, bad)) {
      fixes.push_back(*fix);
    } else if (bad) {
      ++skipped;
    }
  }
  bool dated = false;
  for (const auto& f : fixes) dated = dated || f.day.has_value();
  track t{"NMEA", dated, {}, skipped, false};
  double turned = 0;  // whole days passed in an undated track
  for (const auto& f : fixes) {
    double seconds = 0;
    if (dated) {
      if (!f.day) {
        ++t.skipped;  // before the first date
        continue;
      }
      seconds = *f.day * seconds_per_day + f.time_of_day;
      // A GGA after midnight still carries the previous RMC's day.
      if (!t.fixes.empty() && seconds + seconds_per_day / 2 < t.fixes.back().seconds) seconds += seconds_per_day;
    } else {
      seconds = f.time_of_day + turned;
      // Only a jump back of more than half a day counts as midnight: after 86390, a fix at 5
      // becomes 86405. A smaller step back is left alone here and dropped by the check below,
      // which keeps the times strictly rising.
      if (!t.fixes.empty() && seconds + seconds_per_day / 2 < t.fixes.back().seconds) {
        turned += seconds_per_day;
        seconds += seconds_per_day;
      }
    }
    // RMC and GGA of one fix come together: the first is kept.
    if (!t.fixes.empty() && seconds <= t.fixes.back().seconds) continue;
    t.fixes.push_back({seconds, millionths(f.longitude), millionths(f.latitude), std::nullopt});
  }
  return t;
}

// --- KML ----------------------------------------------------------------------

std::string local_name(const pugi::xml_node& node) {
  // Drops a namespace prefix, so that "kml:coordinates" is found as "coordinates".
  const std::string name = node.name();
  const auto colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The coordinates of every LineString, in document order.
std::vector<pugi::xml_node> coordinate_lists(pugi::xml_document& doc) {
  struct walker : pugi::xml_tree_walker {
    std::vector<pugi::xml_node> found;
    bool for_each(pugi::xml_node& node) override {
      // Checking the parent leaves out the coordinates of points and polygon rings.
      if (local_name(node) == "coordinates" && local_name(node.parent()) == "LineString") found.push_back(node);
      return true;
    }
  } walk;
  doc.traverse(walk);
  return walk.found;
}

track read_kml(const std::string& text, const std::string& name, double knots) {
  pugi::xml_document doc;
  if (!doc.load_string(text.c_str())) throw std::runtime_error(name + ": not a KML document");
  track t{"KML", false, {}, 0, true};
  kvnd::geo::fix previous;
  double seconds = 0;
  // The speed must be above zero, since it divides the distances. At 10 knots, 1852 m take 360 s.
  const double metres_per_second = knots * 1852.0 / 3600.0;
  // The lines are joined into one voyage: the gap from one line's end to the next one's start is
  // sailed at the same speed.
  for (const pugi::xml_node coordinates : coordinate_lists(doc)) {
    std::istringstream points(coordinates.child_value());
    std::string piece;
    while (points >> piece) {
      const std::vector<std::string> numbers = split(piece, ',');
      const auto longitude = numbers.size() >= 2 ? number(numbers[0]) : std::nullopt;
      const auto latitude = numbers.size() >= 2 ? number(numbers[1]) : std::nullopt;
      if (!longitude || !latitude || !valid_position(*longitude, *latitude)) {
        throw std::runtime_error(name + ": unreadable coordinates '" + piece + "'");
      }
      const kvnd::geo::fix here{*latitude, *longitude, 0};
      if (!t.fixes.empty()) {
        const double metres = kvnd::geo::distance_m(previous, here);
        // A repeated point would add a second fix at the same time, so it is left out.
        if (metres == 0) continue;
        seconds += metres / metres_per_second;
      }
      t.fixes.push_back({seconds, millionths(*longitude), millionths(*latitude), std::nullopt});
      previous = here;
    }
  }
  return t;
}

}  // namespace

// The exclusive or of the characters between the dollar sign and the star, neither included.
std::uint8_t nmea_checksum(const std::string& body) {
  std::uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

track read_track_text(const std::string& text, const std::string& name, double knots) {
  // Only the beginning is looked at, with leading blanks removed. The search for a dollar sign
  // comes last, because it looks through the whole text and one could also occur in a log or in
  // KML.
  const std::string start = trimmed(text.substr(0, 256));
  track t;
  if (start.starts_with("Time/Date")) {
    std::istringstream in(text);
    t = read_tracking_log(in, name);
  } else if (start.starts_with("<")) {
    t = read_kml(text, name, knots);
  } else if (text.find('$') != std::string::npos) {
    std::istringstream in(text);
    t = read_nmea(in);
  } else {
    throw std::runtime_error(name + ": neither a tracking log, NMEA sentences nor KML");
  }
  if (t.fixes.empty()) throw std::runtime_error(name + ": no position in the track");
  return t;
}

// Reads the bytes unchanged and uses the path as the name in error messages. The speed matters
// only for KML.
track read_track(const std::string& path, double knots) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return read_track_text(text, path, knots);
}

}  // namespace replay
