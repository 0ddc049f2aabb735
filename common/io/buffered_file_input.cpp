/*
 * Serves exact reads out of a buffer that is refilled from the file only once it has been used up.
 * One request may drain the buffer, refill it and go on.
 */
#include "common/io/buffered_file_input.h"

#include <algorithm>
#include <cstring>

#include "common/io/error.h"

namespace io::binary {

buffered_file_input::buffered_file_input(file_stream& file, std::size_t capacity) : file_(file), buffer_(capacity) {}

void buffered_file_input::read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    if (begin_ == end_) {
      // A read as large as the buffer goes straight to its destination.
      if (count >= buffer_.size()) {
        // Reached only with the buffer empty, so no bytes read ahead are skipped.
        file_.read(out, count);
        return;
      }
      end_ = file_.read_some(buffer_.data(), buffer_.size());
      begin_ = 0;
      if (end_ == 0) throw underflow();
    }
    const std::size_t piece = std::min(count, end_ - begin_);
    std::memcpy(out, buffer_.data() + begin_, piece);
    begin_ += piece;
    out += piece;
    count -= piece;
  }
}

}  // namespace io::binary
