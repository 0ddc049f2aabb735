#include "daemon/upload/package.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/io/input_stream.h"
#include "daemon/upload/upload_limits.h"

namespace kvnd {

namespace {
// Package contents are copied in pieces of this size.
constexpr std::size_t package_piece = 1024;
// No name longer than this fits the unit's path buffers.
constexpr std::size_t max_name = 255;
// Received bytes go to their temporary file in blocks of this size.
constexpr std::size_t file_block = 64 * 1024;
}  // namespace

std::uint32_t read_u32(io::packet::abstract_input_stream& in) {
  std::uint8_t bytes[4];
  in.read(bytes, sizeof bytes);
  return io::packet::input_stream(bytes, sizeof bytes).read<std::uint32_t>();
}

std::string read_name(io::packet::abstract_input_stream& in, std::size_t limit) {
  const std::uint32_t length = read_u32(in);
  if (length > limit) throw std::runtime_error("invalid name");
  std::string name(length, '\0');
  in.read(name.data(), length);
  return name;
}

received_file receive_file(io::packet::abstract_input_stream& in, const std::string& name, std::uint32_t size,
                           std::size_t piece) {
  auto [file, out] = received_file::create(name);
  // The pieces are gathered into blocks before they go to the file: one
  // write per piece would cost more than the transfer itself. A small file
  // gets a block of its own size, so that a package of many small or empty
  // files does not clear a full block for each.
  std::vector<char> block(std::clamp<std::size_t>(size, piece, std::max(piece, file_block)));
  std::size_t filled = 0;
  for (std::uint32_t left = size; left > 0;) {
    const std::size_t count = std::min<std::size_t>(left, piece);
    if (filled + count > block.size()) {
      out.write(block.data(), filled);
      filled = 0;
    }
    in.read(block.data() + filled, count);
    filled += count;
    left -= static_cast<std::uint32_t>(count);
  }
  out.write(block.data(), filled);
  out.close();
  return std::move(file);
}

void unpack(io::packet::abstract_input_stream& in, received_list& into) {
  const std::uint32_t count = read_u32(in);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string name = read_name(in, max_name);
    const std::uint32_t size = read_u32(in);
    if (size > largest_item) throw upload_refusal("Invalid file size!");
    into.push_back(receive_file(in, name, size, package_piece));
  }
}

}  // namespace kvnd
