// A package as the upload services receive it: a count, then per file its
// name, size and content, each file into a temporary file of its own. What
// was unpacked, packed again, is exactly what was read.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/io/output_stream.h"
#include "daemon/upload/package.h"
#include "fuzz/support/input.h"

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::byte_source in({data, size});
  kvnd::received_list files;
  try {
    kvnd::unpack(in, files);
  } catch (const std::runtime_error&) {
    return 0;  // refused; the files received so far go with the list
  }
  std::vector<std::uint8_t> again;
  put_u32(again, static_cast<std::uint32_t>(files.size()));
  for (const kvnd::received_file& f : files) {
    put_u32(again, static_cast<std::uint32_t>(f.name().size()));
    again.insert(again.end(), f.name().begin(), f.name().end());
    io::binary::file_stream content = f.open();
    const auto length = static_cast<std::size_t>(content.size());
    put_u32(again, static_cast<std::uint32_t>(length));
    const std::size_t at = again.size();
    again.resize(at + length);
    content.read(again.data() + at, length);
  }
  if (again.size() != in.consumed() || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  return 0;
}
