#include "daemon/ferrycast/memory_storage.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace kvnd::ferrycast {

namespace {
bool within(std::size_t size, std::size_t length, std::uint32_t offset) {
  // Testing the offset first keeps the subtraction from wrapping: for size 10 and offset 8, length
  // 2 fits and 3 does not.
  return offset <= size && length <= size - offset;
}
}  // namespace

void imstorage::read(void* buffer, std::size_t length, std::uint32_t offset) {
  if (!within(bytes_.size(), length, offset)) throw std::runtime_error("read past end of storage");
  // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
  if (length != 0) std::memcpy(buffer, bytes_.data() + offset, length);
}

std::uint32_t imstorage::size() {
  if (bytes_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::runtime_error("file too large");
  return static_cast<std::uint32_t>(bytes_.size());
}

void omstorage::write(const void* buffer, std::size_t length, std::uint32_t offset) {
  if (!within(bytes_.size(), length, offset)) throw std::runtime_error("write past end of storage");
  if (length != 0) std::memcpy(bytes_.data() + offset, buffer, length);
}

}  // namespace kvnd::ferrycast
