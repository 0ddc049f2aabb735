#pragma once
// A binary file on an owned descriptor, read and written in exact amounts.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace io::binary {

class file_stream {
 public:
  file_stream() = default;
  // Opens path with open(2) flags; throws posix::error when it cannot.
  file_stream(const std::string& path, int flags, mode_t mode = 0666);
  // Takes ownership of an open descriptor.
  explicit file_stream(int fd) : fd_(fd) {}
  file_stream(file_stream&& other) noexcept;
  file_stream& operator=(file_stream&& other) noexcept;
  file_stream(const file_stream&) = delete;
  file_stream& operator=(const file_stream&) = delete;
  ~file_stream();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Exactly count bytes; io::underflow when the file ends first.
  void read(void* buffer, std::size_t count);
  // Up to count bytes; 0 at the end of the file.
  std::size_t read_some(void* buffer, std::size_t count);
  void write(const void* buffer, std::size_t count);
  void seek(off_t offset);
  off_t size() const;
  void sync();
  void close();

 private:
  int fd_ = -1;
};

}  // namespace io::binary
