/*
 * Wraps a file descriptor that has one owner, and turns the system's partial reads and writes into
 * exact ones. A descriptor of -1 means none is held; moving from a stream or closing it leaves
 * that value, which keeps a descriptor from being closed twice. Failed system calls become
 * exceptions, except for close in the destructor and in move assignment, which are noexcept.
 */
#include "common/io/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/io/error.h"
#include "common/posix/error.h"

namespace io::binary {

file_stream::file_stream(const std::string& path, int flags, mode_t mode)
    : fd_(posix::check(::open(path.c_str(), flags | O_CLOEXEC, mode))) {}

file_stream::file_stream(file_stream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

file_stream& file_stream::operator=(file_stream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

file_stream::~file_stream() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t file_stream::read_some(void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    // A signal that arrives before any data is no failure, so the read is tried again.
    if (errno != EINTR) posix::throw_errno();
  }
}

void file_stream::read(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const std::size_t got = read_some(out, count);
    // Zero means the end of the file; without this test the loop would never finish. Bytes already
    // copied stay in the buffer.
    if (got == 0) throw underflow();
    out += got;
    count -= got;
  }
}

void file_stream::write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t put = ::write(fd_, in, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      posix::throw_errno();
    }
    in += put;
    // The system may take fewer bytes than offered; the loop then offers the rest.
    count -= static_cast<std::size_t>(put);
  }
}

void file_stream::seek(off_t offset) { posix::check(::lseek(fd_, offset, SEEK_SET)); }

off_t file_stream::size() const {
  struct stat status {};
  posix::check(::fstat(fd_, &status));
  return status.st_size;
}

void file_stream::sync() { posix::check(::fsync(fd_)); }

void file_stream::close() {
  // The member becomes -1 before the result is checked, so the destructor does not close the
  // number again even when this throws. A second call does nothing.
  if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) < 0) posix::throw_errno();
}

}  // namespace io::binary
