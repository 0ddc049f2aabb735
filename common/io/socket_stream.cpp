#include "common/io/socket_stream.h"

#include <cstdint>
#include <span>

#include "common/io/error.h"

namespace io::network {

void socket_stream::read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const std::size_t got = socket_.receive_some({out, count});
    if (got == 0) throw underflow();
    out += got;
    count -= got;
  }
}

void socket_stream::write(const void* buffer, std::size_t count) {
  socket_.send_all({static_cast<const std::uint8_t*>(buffer), count});
}

}  // namespace io::network
