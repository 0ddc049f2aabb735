#include "common/geo/coordinated_area_file.h"

#include <algorithm>
#include <limits>

#include "common/geo/vertex_list_io.h"
#include "common/io/output_stream.h"

namespace kvnd::geo {

namespace {

constexpr std::uint8_t cam[] = {'C', 'A', 'M'};
constexpr std::uint8_t legacy_magic[] = {0x00, 0x6D, 0x61, 0x63};

bool starts_with(std::span<const std::uint8_t> data, std::span<const std::uint8_t> prefix) {
  // The size is tested first, so data shorter than the prefix is a plain mismatch and nothing past
  // its end is compared.
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

std::size_t header_size(area_header header) {
  switch (header) {
    case area_header::cam:
      return sizeof cam + 1;
    case area_header::legacy:
      return sizeof legacy_magic + 1;
    case area_header::none:
      break;
  }
  return 0;
}

// id, tx_enabled, extra, vertex count; the distance when the version has it.
std::size_t fixed_area_size(std::uint8_t version) { return 4 + 1 + 2 + (version != 0 ? 8 : 0) + 4; }

coordinated_area_record read_area(io::little_endian::input_stream& in, std::uint8_t version) {
  coordinated_area_record area;
  area.id = in.read<std::uint32_t>();
  area.tx_enabled = in.read<std::uint8_t>();
  area.extra = in.read<std::uint16_t>();
  // In version 0 the distance keeps its default of 0, and the vertex count follows extra directly.
  if (version != 0) area.shoreline_km = in.read<double>();
  area.vertices = read_vertices(in);
  return area;
}

void write_area(io::little_endian::output_stream& out, const coordinated_area_record& area, std::uint8_t version) {
  out.write<std::uint32_t>(area.id);
  out.write<std::uint8_t>(area.tx_enabled);
  out.write<std::uint16_t>(area.extra);
  if (version != 0) out.write<double>(area.shoreline_km);
  write_vertices(out, area.vertices);
}

}  // namespace

coordinated_area_file read_coordinated_area_header(io::little_endian::input_stream& in) {
  coordinated_area_file file;
  const auto rest = in.rest();
  if (starts_with(rest, cam)) {
    in.skip(sizeof cam);
    file.header = area_header::cam;
  } else if (starts_with(rest, legacy_magic)) {
    in.skip(sizeof legacy_magic);
    file.header = area_header::legacy;
  } else {
    file.header = area_header::none;
    file.version = 0;
    // Nothing has been skipped, so the bytes just examined are read again as the area count.
    return file;
  }
  file.version = in.read<std::uint8_t>();
  return file;
}

std::vector<coordinated_area_record> read_coordinated_areas(io::little_endian::input_stream& in, std::uint8_t version) {
  const auto count = in.read<std::uint32_t>();
  check_fits(in, count, fixed_area_size(version));
  std::vector<coordinated_area_record> areas;
  areas.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) areas.push_back(read_area(in, version));
  return areas;
}

coordinated_area_file read_coordinated_area_file(std::span<const std::uint8_t> data) {
  io::little_endian::input_stream in(data);
  coordinated_area_file file = read_coordinated_area_header(in);
  file.areas = read_coordinated_areas(in, file.version);
  return file;
}

std::vector<std::uint8_t> write_coordinated_area_file(const coordinated_area_file& file) {
  if (file.areas.size() > std::numeric_limits<std::uint32_t>::max()) throw io::overflow();
  // Without a header there is no place for a version byte and the reader assumes 0, so a distance
  // written here would be misread as vertices.
  const std::uint8_t version = file.header == area_header::none ? 0 : file.version;
  std::size_t size = header_size(file.header) + 4;
  // The 4 bytes of the vertex count are in both terms, hence the subtraction. One version 0 area
  // with 3 vertices adds 11 - 4 + 28 = 35 bytes.
  for (const auto& area : file.areas) size += fixed_area_size(version) - 4 + vertices_size(area.vertices);

  std::vector<std::uint8_t> bytes(size);
  io::little_endian::output_stream out(bytes.data(), bytes.size());
  if (file.header == area_header::cam) out.write_bytes(cam, sizeof cam);
  if (file.header == area_header::legacy) out.write_bytes(legacy_magic, sizeof legacy_magic);
  if (file.header != area_header::none) out.write<std::uint8_t>(version);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(file.areas.size()));
  for (const auto& area : file.areas) write_area(out, area, version);
  return bytes;
}

}  // namespace kvnd::geo
