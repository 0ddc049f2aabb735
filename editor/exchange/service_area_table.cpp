#include "editor/exchange/service_area_table.h"

#include <stdexcept>
#include <string>

#include "common/io/text_fields.h"
#include "editor/exchange/text_lines.h"

namespace editor {

namespace {

constexpr std::size_t max_line = 256;

// The unit reads the numbers as 32-bit values; larger values go out in their
// signed 32-bit form.
std::int32_t as_int32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

void write_row(std::ostream& out, const service_area_row& row) {
  out << as_int32(row.id) << ",0," << as_int32(row.frequency) << ',' << as_int32(row.bandwidth) << ','
      << as_int32(row.position) << ",0," << as_int32(row.polarization) << ',' << io::quote_text(row.description) << ','
      << io::quote_text(row.options) << ',' << as_int32(row.freqbands) << '\n';
}

// id, reserved, frequency, bandwidth, position, reserved, polarization,
// description, options, band; each followed by one separator of any kind.
service_area_row parse_row(const std::string& line) {
  io::text_fields fields(line);
  service_area_row row;
  const auto next_unsigned = [&] {
    const std::uint32_t value = fields.read_uint32();
    fields.skip_separator();
    return std::int64_t{value};
  };
  const auto next_signed = [&] {
    const std::int32_t value = fields.read_int32();
    fields.skip_separator();
    return std::int64_t{value};
  };
  const auto next_text = [&] {
    std::string text = fields.read_quoted();
    fields.skip_separator();
    return text;
  };
  row.id = next_unsigned();
  next_unsigned();
  row.frequency = next_unsigned();
  row.bandwidth = next_unsigned();
  row.position = next_signed();
  next_signed();
  row.polarization = next_signed();
  row.description = next_text();
  row.options = next_text();
  row.freqbands = fields.read_int32();
  return row;
}

line_status next_line(std::istream& in, std::string& line) {
  const line_status status = read_line(in, line, max_line);
  if (status == line_status::too_long || status == line_status::failed) {
    throw std::runtime_error("corrupt service area table, please reset TARV configuration");
  }
  return status;
}

}  // namespace

void write_service_area_table(tarv_document& document, std::ostream& out) {
  out << "#sam2";
  bool first = true;
  for (const service_area_row& row : document.read_service_areas()) {
    if (first) out << '\n';
    first = false;
    write_row(out, row);
  }
}

void read_service_area_table(tarv_document& document, std::istream& in) {
  std::string line;
  line_status status = next_line(in, line);
  // A header line carries the format version; a first line without "#" is
  // already a service area.
  if (status == line_status::line && line.starts_with('#')) status = next_line(in, line);
  while (status == line_status::line && !line.empty()) {
    document.insert_service_area(parse_row(line));
    status = next_line(in, line);
  }
}

}  // namespace editor
