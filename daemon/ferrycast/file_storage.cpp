#include "daemon/ferrycast/file_storage.h"

#include <fcntl.h>

#include <limits>
#include <stdexcept>

namespace kvnd::ferrycast {

void ifstorage::read(void* buffer, std::size_t length, std::uint32_t offset) {
  file_.seek(offset);
  file_.read(buffer, length);
}

std::uint32_t ifstorage::size() {
  const off_t size = file_.size();
  // Offsets and sizes here are 32-bit; without this test the cast would silently cut off a larger
  // size.
  if (size > std::numeric_limits<std::uint32_t>::max()) throw std::runtime_error("file too large");
  return static_cast<std::uint32_t>(size);
}

ofstorage::ofstorage(const std::string& path) : file_(path, O_WRONLY | O_CREAT | O_TRUNC, 0666) {}

void ofstorage::write(const void* buffer, std::size_t length, std::uint32_t offset) {
  file_.seek(offset);
  file_.write(buffer, length);
}

}  // namespace kvnd::ferrycast
