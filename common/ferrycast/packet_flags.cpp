#include "common/ferrycast/packet_flags.h"

namespace kvnd::ferrycast {

bool packet_flags::set(std::uint32_t packet) {
  if (flags_[packet]) return false;
  flags_[packet] = true;
  ++set_;
  return true;
}

void packet_flags::clear(std::uint32_t packet) {
  if (!flags_[packet]) return;
  flags_[packet] = false;
  --set_;
  // Without this step a packet cleared below the hint would be missed by both searches.
  if (packet < lowest_) lowest_ = packet;
}

std::optional<std::uint32_t> packet_flags::lowest_clear() {
  while (lowest_ < count() && flags_[lowest_]) ++lowest_;
  if (lowest_ == count()) return std::nullopt;
  return lowest_;
}

std::vector<std::uint32_t> packet_flags::clear_ones(std::size_t limit) const {
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t packet = lowest_; packet < count() && numbers.size() < limit; ++packet) {
    if (!flags_[packet]) numbers.push_back(packet);
  }
  return numbers;
}

}  // namespace kvnd::ferrycast
