#pragma once
// The receive buffer of the line devices' channels: bytes from the ACU wait
// here until a reply's terminator has come.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace kvnd::acu {

class reply_buffer {
 public:
  static constexpr std::size_t capacity = 1024;

  // The bytes up to and including the first terminator, at most size - 1 of
  // them, taken out of the buffer (the rest moves to the front); nothing
  // while no terminator is buffered. A full buffer without one is emptied
  // and fails with "overflow".
  std::optional<std::string> take_through(char terminator, std::size_t size);

  // Where the next bytes received go, and how many came.
  std::span<char> free_space() { return {bytes_.data() + fill_, bytes_.size() - fill_}; }
  void added(std::size_t count) { fill_ += count; }
  void clear() { fill_ = 0; }

 private:
  std::array<char, capacity> bytes_{};
  std::size_t fill_ = 0;
};

}  // namespace kvnd::acu
