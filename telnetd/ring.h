#pragma once
// A session buffer: 4000 bytes in a ring, filled by reads into the contiguous
// free space after the stored bytes and emptied by writes of the contiguous
// stored bytes from the front. Both positions go back to the start whenever
// the ring empties, so that a quiet session moves its bytes in one piece.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace telnetd {

class ring {
 public:
  static constexpr std::size_t capacity = 4000;

  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == capacity; }

  // Where the next read may store bytes, and telling it how many it stored.
  std::span<std::uint8_t> free_run();
  void stored(std::size_t size);

  // The bytes the next write takes, and telling it how many it took.
  std::span<const std::uint8_t> stored_run() const;
  void taken(std::size_t size);

  // Stores all of bytes, or nothing when there is not room for all of them.
  bool append(std::span<const std::uint8_t> bytes);

 private:
  std::array<std::uint8_t, capacity> bytes_{};
  std::size_t read_index_ = 0;   // where the next byte read in goes
  std::size_t write_index_ = 0;  // where the next write out starts
  std::size_t count_ = 0;
};

}  // namespace telnetd
