// The LZMA package of a configuration upload: the compressed length stated
// in advance (the first four input bytes, big-endian), then the LZMA-alone
// stream whose output is a package. An unpack that succeeds leaves the
// transport just behind the stated length.

#include <cstdint>
#include <stdexcept>

#include "daemon/upload/socket_lzma_decoder_stream.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::bytes_view input(data, size);
  // Lengths beyond the input would only end in underflow.
  const std::uint32_t length = fuzz::take_u32(input) % (input.size() + 2);
  fuzz::byte_source in(input);
  fuzz::keep_dictionary_small(in.rest());
  kvnd::received_list files;
  try {
    kvnd::unpack_lzma(length, in, files);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (in.consumed() != length) __builtin_trap();
  return 0;
}
