#include <cstring>
#include <limits>
#include <stdexcept>

#include "daemon/ferrycast/v2/memory_receiver.h"
#include "daemon/ferrycast/v2/memory_transmitter.h"

namespace kvnd::ferrycast::v2::client {

void memory_receiver::reserve(std::uint32_t size) {
  if (size > buffer_.size()) throw std::runtime_error("insufficient storage!");
}

void memory_receiver::write(std::uint32_t offset, const void* buffer, std::size_t length) {
  // Testing offset first keeps the subtraction from wrapping. With 1000 bytes, offset 900 and
  // length 200, 200 exceeds the remaining 100 and nothing is copied.
  if (offset > buffer_.size() || length > buffer_.size() - offset) throw std::runtime_error("insufficient storage!");
  std::memcpy(buffer_.data() + offset, buffer, length);
}

std::uint32_t memory_transmitter::size() {
  if (data_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::runtime_error("unexpected");
  return static_cast<std::uint32_t>(data_.size());
}

void memory_transmitter::read(std::uint32_t offset, void* buffer, std::size_t length) {
  if (offset > data_.size() || length > data_.size() - offset) throw std::runtime_error("unexpected");
  std::memcpy(buffer, data_.data() + offset, length);
}

}  // namespace kvnd::ferrycast::v2::client
