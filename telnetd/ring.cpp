#include "telnetd/ring.h"

#include <algorithm>

namespace telnetd {

std::span<std::uint8_t> ring::free_run() {
  if (full()) return {};
  // Equal positions mean empty here, for full has returned. With reading at 3900 and writing at
  // 100, the run is the last 100 bytes, and the next one is 0 to 99.
  const std::size_t end = read_index_ < write_index_ ? write_index_ : capacity;
  return {bytes_.data() + read_index_, end - read_index_};
}

void ring::stored(std::size_t size) {
  read_index_ = (read_index_ + size) % capacity;
  count_ += size;
}

std::span<const std::uint8_t> ring::stored_run() const {
  if (empty()) return {};
  const std::size_t end = write_index_ < read_index_ ? read_index_ : capacity;
  return {bytes_.data() + write_index_, end - write_index_};
}

void ring::taken(std::size_t size) {
  write_index_ = (write_index_ + size) % capacity;
  count_ -= size;
  if (count_ == 0) read_index_ = write_index_ = 0;
}

bool ring::append(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > capacity - count_) return false;
  while (!bytes.empty()) {
    const std::span<std::uint8_t> room = free_run();
    const std::size_t size = std::min(room.size(), bytes.size());
    std::copy_n(bytes.begin(), size, room.begin());
    stored(size);
    bytes = bytes.subspan(size);
  }
  return true;
}

}  // namespace telnetd
