#pragma once
// A file mapped read-only into memory for the life of the object. The
// mapping keeps the file's inode: a file replaced by rename or unlink and
// re-create stays readable as it was; one truncated in place would not be.

#include <cstddef>
#include <cstdint>
#include <string>

namespace io {

class mapped_file {
 public:
  mapped_file() = default;
  // Maps the whole file; posix::error when it cannot be opened or mapped.
  explicit mapped_file(const std::string& path);
  mapped_file(mapped_file&& other) noexcept;
  mapped_file& operator=(mapped_file&& other) noexcept;
  mapped_file(const mapped_file&) = delete;
  mapped_file& operator=(const mapped_file&) = delete;
  ~mapped_file();

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release() noexcept;

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace io
