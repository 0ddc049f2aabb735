#include "common/ferrycast/packet_geometry.h"

namespace kvnd::ferrycast {

namespace {
std::uint32_t packets_for(std::uint32_t size, std::uint32_t packet_size) {
  if (packet_size == 0) return 0;
  // Rounds up: 1000 bytes in packets of 300 give 1299 / 300 = 4.
  return static_cast<std::uint32_t>((std::uint64_t{size} + packet_size - 1) / packet_size);
}
}  // namespace

packet_geometry::packet_geometry(std::uint32_t size, std::uint32_t packet_size)
    : packet_geometry(size, packet_size, packets_for(size, packet_size)) {}

packet_geometry::packet_geometry(std::uint32_t size, std::uint32_t packet_size, std::uint32_t count)
    : size_(size), packet_size_(packet_size), count_(count) {}

bool packet_geometry::valid() const {
  if (size_ == 0 || packet_size_ == 0 || count_ == 0) return false;
  const std::uint64_t whole = std::uint64_t{packet_size_} * count_;
  // With P = 300 and N = 4, sizes 901 to 1200 pass.
  return size_ <= whole && size_ > whole - packet_size_;
}

std::uint32_t packet_geometry::length(std::uint32_t packet) const {
  // For 1000 bytes in those four packets, packet 3 holds 1000 - 900 = 100.
  return packet + 1 < count_ ? packet_size_ : size_ - (count_ - 1) * packet_size_;
}

bool packet_geometry::fits(std::uint32_t packet, std::size_t length) const {
  return packet < count_ && std::uint64_t{packet} * packet_size_ + length <= size_;
}

}  // namespace kvnd::ferrycast
