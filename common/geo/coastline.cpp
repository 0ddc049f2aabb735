#include "common/geo/coastline.h"

#include <lzma.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kvnd::geo {

std::optional<std::string> xz_decompressed(std::span<const std::uint8_t> packed) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) return std::nullopt;
  std::string text;
  char buffer[65536];
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    stream.next_out = reinterpret_cast<std::uint8_t*>(buffer);
    stream.avail_out = sizeof buffer;
    result = lzma_code(&stream, LZMA_FINISH);
    text.append(buffer, sizeof buffer - stream.avail_out);
  }
  lzma_end(&stream);
  if (result != LZMA_STREAM_END) return std::nullopt;
  return text;
}

namespace {

std::string decompressed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  const std::string packed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::optional<std::string> text =
      xz_decompressed({reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()});
  if (!text) throw std::runtime_error(path + ": does not decompress");
  return std::move(*text);
}

}  // namespace

std::vector<coast_segment> read_coastline(const std::string& xz_path) {
  std::istringstream in(decompressed(xz_path));
  std::vector<coast_segment> segments;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(">")) {
      segments.emplace_back();
      continue;
    }
    double longitude = 0, latitude = 0;
    std::istringstream fields(line);
    if (!(fields >> longitude >> latitude)) continue;
    if (segments.empty()) segments.emplace_back();
    segments.back().emplace_back(longitude, latitude);
  }
  return segments;
}

}  // namespace kvnd::geo
