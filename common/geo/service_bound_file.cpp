/*
 * Converts a list of polygon records to and from the bytes of a bound file. Reading settles the
 * layout first, and that one choice decides how small a record can be and whether it carries id,
 * name and switching table. Writing adds up the exact size, allocates once, then fills the buffer
 * in the field order the reader expects. The size, write and read functions therefore have to
 * change together.
 */
#include "common/geo/service_bound_file.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "common/geo/vertex_list_io.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::geo {

namespace {

constexpr std::uint32_t magic_value = 0x76543210;
constexpr std::uint8_t sbm[] = {'S', 'B', 'M'};

bool is_extended(bound_layout layout) { return layout == bound_layout::sbm_1 || layout == bound_layout::magic; }

// Decides the layout from the first four bytes; moves past them unless they
// are the count of a headerless file.
bound_layout read_layout(io::little_endian::input_stream& in) {
  const auto head = in.rest().first(std::min<std::size_t>(4, in.remaining()));
  // Even an empty headerless file holds its four-byte count, so shorter data fits no layout.
  if (head.size() < 4) throw io::underflow();
  if (head[0] == sbm[0] && head[1] == sbm[1] && head[2] == sbm[2]) {
    if (head[3] > 1) throw std::runtime_error("unexpected service bound file format");
    in.skip(4);
    return head[3] == 0 ? bound_layout::sbm_0 : bound_layout::sbm_1;
  }
  // Compared as a little-endian number: the file's bytes are 10 32 54 76 in hex, so this cannot
  // overlap the "SBM" test above.
  if (io::load<std::endian::little, std::uint32_t>(head.data()) == magic_value) {
    in.skip(4);
    return bound_layout::magic;
  }
  // Nothing is skipped, because the caller reads these same four bytes again as the record count.
  return bound_layout::headerless;
}

std::vector<switching_entry> read_switching(io::little_endian::input_stream& in) {
  const auto count = in.read<std::uint32_t>();
  // Eight bytes a row: a four-byte rate and four codes.
  check_fits(in, count, 8);
  std::vector<switching_entry> table(count);
  for (switching_entry& e : table) {
    e.bit_rate = in.read<std::uint32_t>();
    in.read_bytes(e.codes.data(), e.codes.size());
  }
  return table;
}

bound_record read_record(io::little_endian::input_stream& in, bool extended) {
  bound_record record;
  if (extended) {
    record.id = in.read<std::uint32_t>();
    const auto length = in.read<std::uint32_t>();
    check_fits(in, length, 1);
    record.name.resize(length);
    in.read_bytes(record.name.data(), length);
  }
  record.vertices = read_vertices(in);
  if (extended) record.switching = read_switching(in);
  return record;
}

std::uint32_t count_of(std::size_t size) {
  // Counts are 32 bits wide in the file, so a larger size throws instead of being cut short by the
  // cast.
  if (size > std::numeric_limits<std::uint32_t>::max()) throw io::overflow();
  return static_cast<std::uint32_t>(size);
}

std::size_t record_size(const bound_record& record, bool extended) {
  std::size_t size = vertices_size(record.vertices);
  // The 8 covers id and name length, the 4 the row count. A five-byte name, three vertices and two
  // rows give 28 + 8 + 5 + 4 + 16 = 61 bytes.
  if (extended) size += 8 + record.name.size() + 4 + 8 * record.switching.size();
  return size;
}

void write_record(io::little_endian::output_stream& out, const bound_record& record, bool extended) {
  if (extended) {
    out.write<std::uint32_t>(record.id);
    out.write<std::uint32_t>(count_of(record.name.size()));
    out.write_bytes(record.name.data(), record.name.size());
  }
  write_vertices(out, record.vertices);
  if (!extended) return;
  out.write<std::uint32_t>(count_of(record.switching.size()));
  for (const switching_entry& e : record.switching) {
    out.write<std::uint32_t>(e.bit_rate);
    out.write_bytes(e.codes.data(), e.codes.size());
  }
}

void write_header(io::little_endian::output_stream& out, bound_layout layout) {
  switch (layout) {
    case bound_layout::headerless:
      return;
    case bound_layout::sbm_0:
    case bound_layout::sbm_1:
      out.write_bytes(sbm, sizeof sbm);
      out.write<std::uint8_t>(layout == bound_layout::sbm_0 ? 0 : 1);
      return;
    case bound_layout::magic:
      out.write<std::uint32_t>(magic_value);
      return;
  }
}

}  // namespace

service_bound_file read_service_bound_file(std::span<const std::uint8_t> data) {
  io::little_endian::input_stream in(data);
  service_bound_file file;
  file.layout = read_layout(in);
  const bool extended = is_extended(file.layout);
  const auto count = in.read<std::uint32_t>();
  // The smallest possible record: a plain one is just a vertex count (4), an extended one has id,
  // name length, vertex count and row count (16). This bounds the count before reserve allocates
  // for it.
  check_fits(in, count, extended ? 16 : 4);
  file.bounds.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) file.bounds.push_back(read_record(in, extended));
  return file;
}

std::vector<std::uint8_t> write_service_bound_file(const std::vector<bound_record>& bounds, bound_layout layout) {
  const bool extended = is_extended(layout);
  std::size_t size = (layout == bound_layout::headerless ? 0 : 4) + 4;
  for (const bound_record& record : bounds) size += record_size(record, extended);

  std::vector<std::uint8_t> bytes(size);
  io::little_endian::output_stream out(bytes.data(), bytes.size());
  write_header(out, layout);
  out.write<std::uint32_t>(count_of(bounds.size()));
  for (const bound_record& record : bounds) write_record(out, record, extended);
  return bytes;
}

}  // namespace kvnd::geo
