#pragma once
// Packages as the unit receives them, made for tests: the package stream
// (count, then name and content of every file, integers 32-bit big-endian),
// compressed three ways into the LZMA-alone container: by liblzma's
// container encoder (size unknown, end marker), as the configuration editor
// writes it (size known, no end marker), and by the xz program.

#include <lzma.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace tarv::testing {

using package_files = std::vector<std::pair<std::string, bytes>>;

inline bytes be32(std::size_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

inline bytes package_stream(const package_files& files) {
  bytes out = be32(files.size());
  for (const auto& [name, content] : files) out = out + be32(name.size()) + text(name) + be32(content.size()) + content;
  return out;
}

namespace detail {
inline bytes run_encoder(lzma_stream& encoder, const bytes& data, bytes out = {}) {
  encoder.next_in = data.data();
  encoder.avail_in = data.size();
  std::uint8_t block[65536];
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    encoder.next_out = block;
    encoder.avail_out = sizeof block;
    result = lzma_code(&encoder, LZMA_FINISH);
    out.insert(out.end(), block, block + (sizeof block - encoder.avail_out));
  }
  lzma_end(&encoder);
  if (result != LZMA_STREAM_END) throw std::runtime_error("lzma encoder failed");
  return out;
}
}  // namespace detail

// liblzma's LZMA-alone encoder at level 5.
inline bytes lzma_alone(const bytes& data) {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 5);
  lzma_stream encoder = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&encoder, &options) != LZMA_OK) throw std::runtime_error("lzma encoder failed");
  return detail::run_encoder(encoder, data);
}

// The editor's form: properties, the real uncompressed size, no end marker.
inline bytes lzma_known_size(const bytes& data) {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 5);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  bytes header(5);
  lzma_filter plain[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_encode(plain, header.data()) != LZMA_OK) throw std::runtime_error("lzma properties failed");
  for (int i = 0; i < 8; ++i) header.push_back(std::uint8_t(std::uint64_t(data.size()) >> (8 * i)));
  lzma_stream encoder = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&encoder, filters) != LZMA_OK) throw std::runtime_error("lzma encoder failed");
  return detail::run_encoder(encoder, data, header);
}

// The independent encoder: xz --format=lzma.
inline bytes xz_lzma(const bytes& data) {
  scratch_dir dir;
  const std::string path = dir.write("package", std::string(data.begin(), data.end()));
  const program_result made = run_program({"xz", "--format=lzma", "--stdout", path});
  if (made.status != 0) throw std::runtime_error("xz failed");
  return text(made.output);
}

}  // namespace tarv::testing
