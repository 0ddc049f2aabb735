/*
 * Writes, parses and looks up the small text record kept beside a shoreline data file. Formatting
 * and parsing mirror each other, so a key changed in one must change in the other. The lookup
 * derives the record's path from the data path, parses the text, and accepts it only if its byte
 * count equals the data file's present size. Each rejection goes through one helper, so its
 * message names the record concerned.
 */
#include "common/geo/shoreline_segment_record.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvnd::geo {

namespace {

std::runtime_error invalid(const std::string& where, const std::string& why) {
  return std::runtime_error("invalid shoreline segment record '" + where + "': " + why);
}

}  // namespace

std::string segment_record_path(const std::string& data_path) { return data_path + ".max-segment"; }

std::string format_segment_record(const shoreline_segment_record& record) {
  // The shortest text that reads back as the same number: the value read is
  // the measured one, never a rounded-down one.
  char km[64];
  // The shortest form of a double is far below 64 characters, so the conversion always fits.
  const auto written = std::to_chars(km, km + sizeof km, record.max_segment_km);
  std::string text =
      "# The longest segment between consecutive shoreline vertices of the\n"
      "# database beside this file; the unit adds half of it to its limits.\n";
  text += "max-segment-km " + std::string(km, written.ptr) + "\n";
  text += "data-bytes " + std::to_string(record.data_bytes) + "\n";
  // An empty source gets no line, since the parser rejects a key without a value.
  if (!record.source.empty()) text += "source " + record.source + "\n";
  return text;
}

shoreline_segment_record parse_segment_record(const std::string& text, const std::string& where) {
  shoreline_segment_record record;
  bool has_km = false;
  bool has_bytes = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto blank = line.find_first_of(" \t", first);
    // For "data-bytes 95061234" first is 0, blank is 10 and value_at is 11. A key alone, or one
    // followed only by blanks, leaves value_at at npos and is rejected, even if the key is
    // unknown.
    const auto value_at = blank == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", blank);
    if (value_at == std::string::npos) throw invalid(where, "line " + std::to_string(number) + " is not 'key value'");
    const std::string key = line.substr(first, blank - first);
    // The value runs to the end of the line, so a source keeps the blanks between its words.
    const std::string value = line.substr(value_at);
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    if (key == "max-segment-km") {
      const auto [at, error] = std::from_chars(begin, end, record.max_segment_km);
      // from_chars also accepts "inf" and "nan", and nan would pass the <= 0 test, hence isfinite.
      // Comparing at with end refuses trailing text such as "0.5 km".
      if (error != std::errc() || at != end || !std::isfinite(record.max_segment_km) || record.max_segment_km <= 0) {
        throw invalid(where, "max-segment-km must be a positive number of kilometres");
      }
      has_km = true;
    } else if (key == "data-bytes") {
      const auto [at, error] = std::from_chars(begin, end, record.data_bytes);
      if (error != std::errc() || at != end) throw invalid(where, "data-bytes must be a number of bytes");
      has_bytes = true;
    } else if (key == "source") {
      record.source = value;
    }
  }
  if (!has_km) throw invalid(where, "no max-segment-km");
  if (!has_bytes) throw invalid(where, "no data-bytes");
  return record;
}

std::optional<shoreline_segment_record> read_segment_record(const std::string& data_path) {
  const std::string path = segment_record_path(data_path);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    // Having no record is a normal answer; one that exists but cannot be opened is an error, so it
    // is not mistaken for absent.
    if (!std::filesystem::exists(path)) return std::nullopt;
    throw invalid(path, "cannot be read");
  }
  std::ostringstream text;
  text << file.rdbuf();
  shoreline_segment_record record = parse_segment_record(text.str(), path);
  std::error_code failed;
  const std::uintmax_t size = std::filesystem::file_size(data_path, failed);
  // A data file whose size cannot be read is treated like one of the wrong size.
  if (failed || size != record.data_bytes) {
    throw invalid(path, "written for a data file of " + std::to_string(record.data_bytes) + " bytes, not this one");
  }
  return record;
}

}  // namespace kvnd::geo
