/*
 * Reads service area files into a table keyed by identifier and writes single areas out field by
 * field. Both loading functions share one reader: load_service_area_file fills the caller's table
 * and accepts a missing or headerless file, while read_received_service_areas builds a new table
 * and throws for either. Entries are parsed line by line after the header, and a failure leaves as
 * an exception.
 */
#include "daemon/handoff/service_area.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "common/io/text_fields.h"
#include "common/not_found.h"

namespace kvnd {

namespace {

// A line holds at most this many characters; a longer one is read on as
// the next line.
constexpr std::size_t max_line = 1023;

// The entries are parsed only from version 2 on.
constexpr int first_version_with_entries = 2;

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The next line without its line feed; nothing at the end of the file.
bool next_line(std::FILE* file, std::string& line) {
  // One byte more than max_line, for the terminating null that fgets adds.
  char buffer[max_line + 1];
  if (std::fgets(buffer, sizeof buffer, file) == nullptr) return false;
  line = buffer;
  // The line feed must go first, or the carriage return of a CRLF ending would not be last.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Each read consumes the line from the left, so the order of these statements is the file's column
// order.
service_area parse_entry(const std::string& line) {
  io::text_fields fields(line);
  service_area area;
  area.id = fields.read_uint32();
  fields.expect(',');
  area.reserved1 = fields.read_uint32();
  fields.expect(',');
  area.frequency = fields.read_uint32();
  fields.expect(',');
  area.bandwidth = fields.read_uint32();
  fields.expect(',');
  area.orbital_position = fields.read_int32();
  fields.expect(',');
  area.reserved2 = fields.read_int32();
  fields.expect(',');
  area.polarization = fields.read_int32();
  fields.expect(',');
  area.description = fields.read_quoted();
  fields.expect(',');
  area.options = fields.read_quoted();
  fields.expect(',');
  area.frequency_band = fields.read_int32();
  return area;
}

}  // namespace

// Readers depend on this order and these widths; the order matches the columns of a file line.
void service_area::write(io::packet::output_stream& out) const {
  out.write<std::uint32_t>(id);
  out.write<std::uint32_t>(reserved1);
  out.write<std::uint32_t>(frequency);
  out.write<std::uint32_t>(bandwidth);
  out.write<std::int32_t>(orbital_position);
  out.write<std::int32_t>(reserved2);
  out.write<std::int32_t>(polarization);
  out.write_text(description);
  out.write_text(options);
  out.write<std::int32_t>(frequency_band);
}

bool service_area_table::add(service_area area) { return areas_.emplace(area.id, std::move(area)).second; }

const service_area& service_area_table::find(std::uint32_t id) const {
  const auto found = areas_.find(id);
  if (found == areas_.end()) throw not_found("service area", id);
  return found->second;
}

namespace {

// header_required: a file without the "#sam" header fails instead of
// reading as an empty table.
void read_service_area_file(const std::string& path, service_area_table& table, bool header_required) {
  // The pointer closes the file on every way out, including an exception from parse_entry.
  std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "r"));
  if (!file) throw std::runtime_error("error openeing sif file");

  std::string line;
  const bool header = next_line(file.get(), line) && !line.empty() && line[0] == '#';
  if (!header) {
    if (header_required) throw std::runtime_error("invalid SAM file");
    return;
  }
  if (!line.starts_with("#sam")) throw std::runtime_error("invalid SAM file");
  // Only the one character after "#sam" counts: "#sam2" gives 2, and a bare "#sam" gives 0 and so
  // no entries.
  const char digit = line.size() > 4 ? line[4] : '\0';
  const int version = digit >= '0' && digit <= '9' ? digit - '0' : 0;
  if (version < first_version_with_entries) return;

  while (next_line(file.get(), line)) {
    if (line.empty()) continue;
    // A repeated identifier is dropped without an error, as the result of add is not looked at.
    table.add(parse_entry(line));
  }
}

}  // namespace

void load_service_area_file(const std::string& path, service_area_table& table) {
  // Only absence is tolerated; a file that exists but cannot be opened still throws.
  if (!std::filesystem::exists(path)) return;
  read_service_area_file(path, table, false);
}

service_area_table read_received_service_areas(const std::string& path) {
  service_area_table table;
  read_service_area_file(path, table, true);
  return table;
}

}  // namespace kvnd
