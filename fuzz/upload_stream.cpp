// What a client of the TCP stream service sends, read as the service reads
// it: operations of one byte (0 download, 1 upload, 2 finish); names of at
// most 255 bytes; uploads of a plain file (size, content), a package
// ("pack") or an LZMA package ("lzma": compressed length, stream). The files
// received would go to the upload manager's items, whose readers have fuzz
// programs of their own.

#include <cstdint>
#include <stdexcept>

#include "daemon/upload/package.h"
#include "daemon/upload/socket_lzma_decoder_stream.h"
#include "daemon/upload/stream_connection.h"
#include "fuzz/support/input.h"

namespace {

constexpr std::size_t max_name = 255;

// Whether the client asked for more.
bool next_operation(fuzz::byte_source& in, kvnd::received_list& received) {
  std::uint8_t operation = 0;
  in.read(&operation, 1);
  switch (operation) {
    case 0:
      kvnd::read_name(in, max_name);
      throw std::runtime_error("invalid name");  // no item to download here
    case 1: {
      const std::string name = kvnd::read_name(in, max_name);
      if (name == "pack") {
        kvnd::unpack(in, received);
      } else if (name == "lzma") {
        const std::uint32_t length = kvnd::read_u32(in);
        fuzz::keep_dictionary_small(in.rest());
        kvnd::unpack_lzma(length, in, received);
      } else {
        received.push_back(kvnd::receive_file(in, name, kvnd::read_u32(in), kvnd::stream_connection::piece));
      }
      return true;
    }
    case 2:
      return false;
    default:
      throw std::runtime_error("unexpected operation");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::byte_source in({data, size});
  kvnd::received_list received;
  try {
    while (next_operation(in, received)) {
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
