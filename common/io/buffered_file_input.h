#pragma once
// A file read through a buffer: many small exact reads (a package's headers,
// the LZMA decoder's 1 KiB pieces) cost one system call per buffer instead
// of one each. Reads ahead of what was asked, so the file's position is
// undefined afterwards; for files that are read to their end by one reader.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/io/abstract_stream.h"
#include "common/io/file_stream.h"

namespace io::binary {

class buffered_file_input : public io::packet::abstract_input_stream {
 public:
  static constexpr std::size_t default_capacity = 64 * 1024;

  explicit buffered_file_input(file_stream& file, std::size_t capacity = default_capacity);

  // Exactly count bytes; io::underflow when the file ends first.
  void read(void* buffer, std::size_t count) override;

 private:
  file_stream& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // next byte to hand out
  std::size_t end_ = 0;    // end of the bytes read ahead
};

}  // namespace io::binary
